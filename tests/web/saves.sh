#!/usr/bin/env bash
# The page's Saves, as tests/web/saves.txt names them: each line's file is
# what tesvarn-check -o writes for its options and files, the findings that
# stand accepted by its --accept words. This checks every line's sha256
# against the native tesvarn-check; the browser test checks the page's
# Save against the same line. --write prints the table with the sha256
# values the native tesvarn-check gives, for review as a diff.
#
#   usage: tests/web/saves.sh TESVARN_CHECK [--write]
set -euo pipefail
check=$1
write=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-saves.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The images the table makes: two copies of an image, as a 27C512 read of
# an ECM that reads 32 KiB holds them.
cat "$root/examples/ecm.bin" "$root/examples/ecm.bin" > "$work/two.bin"
cat "$root/tests/web/fixtures/ecm-summed.bin" "$root/tests/web/fixtures/ecm-summed.bin" \
  > "$work/two-summed.bin"
input() { [[ $1 == */* ]] && printf '%s\n' "$root/$1" || printf '%s\n' "$work/$1"; }

failed=0
n=0
while IFS= read -r line; do
  if [[ $line == '#'* || -z $line ]]; then
    [[ -n $write ]] && printf '%s\n' "$line"
    continue
  fi
  read -r kind want rest <<<"$line"
  read -r -a words <<<"$rest"
  options=()
  for ((i = 0; i < ${#words[@]}; i++)); do
    [[ ${words[i]} == -- ]] && break
    options+=("${words[i]}")
  done
  s19=$(input "${words[i + 1]}")
  offset=${words[i + 2]}
  image=$(input "${words[i + 3]}")
  n=$((n + 1))
  out="$work/out$n.bin"
  json=$("$check" --json "${options[@]}" -o "$out" -- "$s19" "$offset" "$image" || true)
  got=none
  # A sum-fixed Save is a file with a sum fixed in it.
  if [[ -f $out && ($kind != fixed || $json != *'"sums_fixed":[]'*) ]]; then
    got=$(sha256sum "$out" | cut -d' ' -f1)
  fi
  if [[ -n $write ]]; then
    printf '%s %s %s\n' "$kind" "$got" "$rest"
  elif [[ $got != "$want" ]]; then
    printf 'saves.txt line %s: %s\n  want %s\n  got  %s\n' "$n" "$line" "$want" "$got" >&2
    failed=1
  fi
done <"$here/saves.txt"
[[ -n $write ]] || printf '%s Saves checked\n' "$n"
exit "$failed"
