#!/usr/bin/env bash
# Rebuilds the fuzzer's seed corpus in tests/corpus from the end-to-end rows
# and the example: each seed is the row's offset argument, an LF, then its
# S-record file (the layout that tests/fuzz/fuzz_patch.cpp reads). A row's
# seed is named by its content (e2e- and the first 16 hex digits of its
# SHA-256), so that a row added, moved or removed renames no other seed, and
# rows with the same offset and bytes share one. It replaces only the seeds
# it makes: reproducers kept beside them stay.
set -eu
HERE=$(cd "$(dirname "$0")/.." && pwd)
ROOT=$(dirname "$HERE")
out=$HERE/corpus
mkdir -p "$out"
rm -f "$out"/e2e-* "$out/example" "$out/example-lf"
t() {
  local args=$2 s19=$3 offset
  read -r _ offset _ <<<"$args"
  [[ $s19 == @dir ]] && return
  {
    printf '%s\n' "$offset"
    if [[ $s19 == \<* ]]; then cat "$ROOT/${s19#<}"; else printf '%b' "$s19"; fi
  } >"$out/seed.tmp"
  mv "$out/seed.tmp" "$out/e2e-$(sha256sum "$out/seed.tmp" | cut -c1-16)"
}
# Only the offset and the S-record bytes make a seed: the texts of the
# expected output and the rows' setup are not needed.
# shellcheck disable=SC2034 # read by the rows of e2e_cases.sh
B="" U="" D="" S0='S00600004844521B\n' S9='S9030000FC\n'
posix_only() { :; }
native_only() { :; }
before() { :; }
streams() { :; }
# shellcheck source=../e2e_cases.sh
source "$HERE/e2e_cases.sh"
printf '8000\n' | cat - "$ROOT/examples/patch.s19" >"$out/example"
tr -d '\r' <"$ROOT/examples/patch.s19" | { printf '8000\n'; cat; } >"$out/example-lf"
find "$out" -type f | wc -l
