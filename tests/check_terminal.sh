#!/usr/bin/env bash
# tesvarn-check's colours: on a terminal (a pseudo-terminal from script(1))
# and only there, and never with NO_COLOR set, even to nothing. The report's
# text is the same either way once the colours are taken out. Skipped with
# status 77 where script(1) is missing.
#
#   usage: tests/check_terminal.sh TESVARN-CHECK
set -u

CHECK=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
command -v script >/dev/null || { echo "skipped: no script(1)"; exit 77; }
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-check-tty.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
cp "$ROOT/examples/patch.s19" "$ROOT/examples/ecm.bin" "$SCRATCH"
cd "$SCRATCH" || exit 1
failed=0

# On a terminal: the command's output as script(1) recorded it, CR LF as LF.
on_terminal() { script -qec "$CHECK patch.s19 0x8000 ecm.bin" /dev/null </dev/null | tr -d '\r'; }
verdict() {
  if [[ -n $2 ]]; then printf 'FAIL: %s:%s\n' "$1" "$2"; failed=1; else printf 'ok: %s\n' "$1"; fi
}

env -u NO_COLOR "$CHECK" patch.s19 0x8000 ecm.bin >plain.out
(unset NO_COLOR && on_terminal) >tty.out
problems=""
grep -q $'\033\\[' tty.out || problems+=" no colour on a terminal;"
grep -q $'\033' plain.out && problems+=" colour into a file;"
sed $'s/\033\\[[0-9;]*m//g' tty.out | cmp -s - plain.out || problems+=" the text differs from the file's;"
verdict "colour on a terminal alone, the same text" "$problems"

for value in 1 ""; do
  NO_COLOR=$value on_terminal >tty.out
  problems=""
  grep -q $'\033' tty.out && problems+=" colour with NO_COLOR='$value';"
  cmp -s tty.out plain.out || problems+=" the text differs;"
  verdict "no colour on a terminal with NO_COLOR='$value'" "$problems"
done
exit "$failed"
