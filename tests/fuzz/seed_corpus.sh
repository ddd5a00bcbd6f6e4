#!/usr/bin/env bash
# Rebuilds the fuzzer's seed corpus in tests/corpus from the end-to-end rows
# and the example: each seed is the row's offset argument, an LF, then its
# S-record file (the layout that tests/fuzz/fuzz_patch.cpp reads). It
# replaces only the seeds it makes: reproducers kept beside them stay.
set -eu
HERE=$(cd "$(dirname "$0")/.." && pwd)
ROOT=$(dirname "$HERE")
out=$HERE/corpus
mkdir -p "$out"
rm -f "$out"/e2e-[0-9]* "$out/example" "$out/example-lf"
n=0
t() {
  local args=$2 s19=$3 offset
  read -r _ offset _ <<<"$args"
  ((++n))
  [[ $s19 == @dir ]] && return
  {
    printf '%s\n' "$offset"
    if [[ $s19 == \<* ]]; then cat "$ROOT/${s19#<}"; else printf '%b' "$s19"; fi
  } >"$out/e2e-$(printf '%02d' $n)"
}
B="" U="" D=""
posix_only() { :; }
native_only() { :; }
before() { :; }
streams() { :; }
S0='S00600004844521B\n'
S9='S9030000FC\n'
source "$HERE/e2e_cases.sh"
printf '8000\n' | cat - "$ROOT/examples/patch.s19" >"$out/example"
tr -d '\r' <"$ROOT/examples/patch.s19" | { printf '8000\n'; cat; } >"$out/example-lf"
ls "$out" | wc -l
