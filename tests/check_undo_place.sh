#!/usr/bin/env bash
# How --undo puts its file in place, seen through tests/undo_shim.cpp: the
# file is synced before it is named (a power cut must not leave a named undo
# file that is short), the folder after; where link fails with EPERM (vfat,
# exFAT) a rename that never replaces names it; where that fails too, one
# line says so and no file is left behind; any other failure is named by
# its own words, status 2, and leaves no file either; a check killed while
# it writes leaves a file named for what it is. The undo file's mode is the
# umask's, as any new file's.
#
#   usage: tests/check_undo_place.sh TESVARN-CHECK SHIM.so
set -u
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
CHECK=$(abs "$1") SHIM=$(abs "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-undo.XXXXXX")
# shellcheck disable=SC2317 # run by the trap
cleanup() { rm -rf "$SCRATCH"; }
trap cleanup EXIT
failed=0

fail() {
  printf 'FAIL: %s\n' "$1"
  failed=1
}

# run NAME SHIM-MODE [UNDO [UMASK]]: tesvarn-check --undo UNDO (undo.s19)
# in a folder of its own (with UNDO's folder in it), under UMASK (022);
# its status in $status, its log in NAME/log.
run() {
  local dir=$SCRATCH/$1 undo=${3:-undo.s19}
  mkdir "$dir"
  [[ $undo == */* ]] && mkdir -p "$dir/${undo%/*}"
  cp "$ROOT/examples/patch.s19" "$ROOT/examples/ecm.bin" "$dir/"
  (cd "$dir" && umask "${4:-022}" && UNDO_SHIM=$2 UNDO_SHIM_LOG=$dir/log \
    ASAN_OPTIONS=verify_asan_link_order=0 \
    LD_PRELOAD=$SHIM "$CHECK" --undo "$undo" patch.s19 0x8000 ecm.bin >out 2>err)
  status=$?
  touch "$dir/log"
}

# The inode synced last before the file was named, and the one named.
synced_before_named() {
  awk '/^fsync-file/ { synced = $2 } /^(link|renameat2)/ { print (synced == $2) ? "yes" : "no"; exit }' "$1"
}

# The files in a folder but the test's own, in order, each and a blank.
left() {
  local f
  for f in "$1"/* "$1"/.[!.]*; do
    [[ -e $f ]] || continue
    f=${f##*/}
    [[ $f == log || $f == out || $f == err ]] || printf '%s ' "$f"
  done
}

run plain ""
[[ $status == 0 ]] || fail "plain: status $status, not 0"
[[ $(synced_before_named "$SCRATCH/plain/log") == yes ]] || fail "plain: the undo file was named before it was synced"
grep -q '^link ' "$SCRATCH/plain/log" || fail "plain: not put in place by link"
[[ $(sed -n '/^link/,$p' "$SCRATCH/plain/log" | grep -c '^fsync-folder') -ge 1 ]] || fail "plain: the folder was not synced after the link"
[[ $(left "$SCRATCH/plain") == "ecm.bin patch.s19 undo.s19 " ]] || fail "plain: files left: $(left "$SCRATCH/plain")"
[[ $(stat -c %a "$SCRATCH/plain/undo.s19") == 644 ]] || fail "plain: mode $(stat -c %a "$SCRATCH/plain/undo.s19") under umask 022, not 644"

# In a folder named with the file: that folder is the one synced, once the
# file is named in it.
run sub "" in/undo.s19 027
[[ $status == 0 ]] || fail "in a folder: status $status, not 0: $(cat "$SCRATCH/sub/out")"
folder=$(stat -c %i "$SCRATCH/sub/in")
sed -n '/^link/,$p' "$SCRATCH/sub/log" | grep -qx "fsync-folder $folder" || fail "in a folder: the folder in/ was not synced after the link"
[[ $(stat -c %a "$SCRATCH/sub/in/undo.s19") == 640 ]] || fail "in a folder: mode $(stat -c %a "$SCRATCH/sub/in/undo.s19") under umask 027, not 640"

run nolink nolink
[[ $status == 0 ]] || fail "no hard links: status $status, not 0: $(cat "$SCRATCH/nolink/out")"
grep -q '^renameat2-noreplace ' "$SCRATCH/nolink/log" || fail "no hard links: no rename that never replaces"
[[ $(synced_before_named "$SCRATCH/nolink/log") == yes ]] || fail "no hard links: named before it was synced"
cmp -s "$SCRATCH/plain/undo.s19" "$SCRATCH/nolink/undo.s19" || fail "no hard links: the undo file differs"
[[ $(left "$SCRATCH/nolink") == "ecm.bin patch.s19 undo.s19 " ]] || fail "no hard links: files left: $(left "$SCRATCH/nolink")"

run neither nolink,norename
[[ $status == 2 ]] || fail "neither: status $status, not 2"
want="tesvarn-check: --undo undo.s19: the file system has no hard links, nor a rename that never replaces a file: the undo file cannot be put in place safely"
[[ $(cat "$SCRATCH/neither/out") == "$want" ]] || fail "neither: printed $(cat "$SCRATCH/neither/out")"
[[ $(left "$SCRATCH/neither") == "ecm.bin patch.s19 " ]] || fail "neither: files left: $(left "$SCRATCH/neither")"

# Killed before the file is whole: what is left beside the inputs says
# what it is, as the manual names it, and no undo file is named.
run killed kill
[[ $status == 137 ]] || fail "killed: status $status, not 137"
[[ $(left "$SCRATCH/killed") =~ ^ecm\.bin\ patch\.s19\ undo\.s19\.partial-[A-Za-z0-9]{6}\ $ ]] ||
  fail "killed: files left: $(left "$SCRATCH/killed")"

# Failures of their own: each named in its words, nothing left behind, and
# a link that fails for a reason other than a missing feature is no cue to
# rename.
fails_with() {
  local name=$1 words=$2
  [[ $status == 2 ]] || fail "$name: status $status, not 2"
  [[ $(cat "$SCRATCH/$name/out") == "tesvarn-check: --undo undo.s19: $words" ]] || fail "$name: printed $(cat "$SCRATCH/$name/out")"
  [[ $(left "$SCRATCH/$name") == "ecm.bin patch.s19 " ]] || fail "$name: files left: $(left "$SCRATCH/$name")"
}
run linkmax linkmax
fails_with linkmax "Too many links"
grep -q '^renameat2' "$SCRATCH/linkmax/log" && fail "linkmax: a rename tried after link failed with EMLINK"
run taken nolink,renametaken
fails_with taken "File exists"
run full full
fails_with full "No space left on device"

for d in plain nolink neither sub linkmax taken full; do
  [[ -s $SCRATCH/$d/err ]] && fail "$d: wrote to standard error: $(head -c 300 "$SCRATCH/$d/err")"
done
((failed == 0)) && echo "8 cases passed"
((failed == 0))
