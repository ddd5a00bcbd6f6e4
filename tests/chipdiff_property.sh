#!/usr/bin/env bash
# Properties of tesvarn-chip and tesvarn-diff over random images:
# - an image fitted to a chip (copies or FF, 1 to 8 times its size) and
#   extracted again is the image, byte for byte;
# - the patch of tesvarn-diff --s19 a b, applied by tesvarn to a copy of a,
#   gives b, byte for byte (b changed in random runs, and at times longer),
#   and srec_cat, a peer, lays the same patch over a to the same bytes.
#
#   usage: tests/chipdiff_property.sh TESVARN TESVARN-CHIP TESVARN-DIFF [SEED [ROUNDS]]
# The seed is printed; given again, it replays the same images.
# E2E_KEEP=1 keeps the scratch folder when a property fails.
set -u
TESVARN=$1 CHIP=$2 DIFF=$3
SEED=${4:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
ROUNDS=${5:-40}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-chipdiff.XXXXXX")
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  if [[ $failed != 0 && -n ${E2E_KEEP:-} ]]; then echo "kept: $SCRATCH"; else rm -rf "$SCRATCH"; fi
}
trap cleanup EXIT
echo "seed $SEED"
RANDOM=$SEED
failed=0

fail() {
  printf 'FAIL (seed %s, round %d): %s\n' "$SEED" "$round" "$1"
  failed=1
}

# bytes SEED COUNT: COUNT random bytes, the same for the same SEED.
bytes() { perl -e 'srand(shift); print map { chr int rand 256 } 1 .. shift' "$1" "$2"; }

# changed FILE SEED RUNS: FILE with RUNS runs of random bytes written over
# it, each up to 40 bytes at a random position.
changed() {
  perl -e 'my ($file, $seed, $runs) = @ARGV; srand($seed);
    open my $in, "<:raw", $file or die; local $/; my $data = <$in> // "";
    for (1 .. $runs) { my $at = int rand length $data; my $n = 1 + int rand 40;
      substr($data, $at, 1) = join "", map { chr int rand 256 } 1 .. $n if length $data }
    print $data' "$1" "$2" "$3"
}

for ((round = 1; round <= ROUNDS; round++)); do
  dir=$SCRATCH/$round
  mkdir "$dir"
  # --- fit, then extract --------------------------------------------------------
  units=$((1 + RANDOM % 16))
  times=$((1 + RANDOM % 8))
  fill=copies
  ((RANDOM % 2)) && fill=FF
  bytes "$RANDOM" $((units * 128)) >"$dir/img.bin"
  "$CHIP" --fill "$fill" "$((units * times))Kbit" "$dir/img.bin" "$dir/chip.bin" >"$dir/fit.out" ||
    fail "fit ${units}x128 bytes, $times times, $fill: status $? ($(head -n 1 "$dir/fit.out"))"
  "$CHIP" --extract "${units}Kbit" "$dir/chip.bin" "$dir/back.bin" >"$dir/extract.out"
  status=$?
  want=0
  [[ $fill == FF && $times -gt 1 ]] && want=1
  [[ $status == "$want" ]] || fail "extract after fit with $fill, $times times: status $status"
  cmp -s "$dir/img.bin" "$dir/back.bin" || fail "fit then extract ($fill, $times times) differs"

  # --- diff --s19, then tesvarn --------------------------------------------------
  size=$((1 + RANDOM % 4096))
  bytes "$RANDOM" "$size" >"$dir/a.bin"
  changed "$dir/a.bin" "$RANDOM" $((RANDOM % 12)) >"$dir/b.bin"
  if ((RANDOM % 3 == 0)); then bytes "$RANDOM" $((1 + RANDOM % 300)) >>"$dir/b.bin"; fi
  # A longer b is no chip read: its size is never 2, 4 or 8 times a's here.
  bsize=$(stat -c %s "$dir/b.bin")
  for k in 2 4 8; do ((bsize == k * size)) && bytes "$RANDOM" 1 >>"$dir/b.bin"; done
  bsize=$(stat -c %s "$dir/b.bin")
  offset=$(printf '%X' $(((RANDOM * 2) % (0x10000 - bsize + 1))))
  "$DIFF" --s19 "$dir/p.s19" "$dir/a.bin" "$dir/b.bin" "$offset" >"$dir/diff.out"
  status=$?
  if [[ $status != 0 && $status != 1 ]]; then
    fail "diff --s19 at $offset: status $status ($(tail -n 1 "$dir/diff.out"))"
    continue
  fi
  cp "$dir/a.bin" "$dir/patched.bin"
  "$TESVARN" "$dir/p.s19" "$offset" "$dir/patched.bin" >"$dir/tesvarn.out" ||
    fail "tesvarn on the patch: status $?"
  cmp -s "$dir/patched.bin" "$dir/b.bin" || fail "tesvarn with the patch at $offset does not give b"
  # srec_cat's -within an empty patch leaves nothing of a: equal images
  # are tesvarn's alone.
  if command -v srec_cat >/dev/null && grep -q '^S1' "$dir/p.s19"; then
    srec_cat "$dir/a.bin" -binary -exclude -within "$dir/p.s19" -offset "-0x$offset" \
      "$dir/p.s19" -offset "-0x$offset" -o "$dir/peer.bin" -binary 2>"$dir/peer.err" ||
      fail "srec_cat refuses the patch: $(head -n 1 "$dir/peer.err")"
    cmp -s "$dir/peer.bin" "$dir/b.bin" || fail "srec_cat's image of the patch at $offset is not b"
  fi
  [[ $failed == 0 ]] && rm -rf "$dir"
done
((failed == 0)) && echo "$ROUNDS rounds: every property holds"
((failed == 0))
