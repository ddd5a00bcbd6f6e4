#!/usr/bin/env bash
# tesvarn-check against tesvarn on file systems that only a mount namespace
# of its own can give, whoever runs it (root included): on a read-only one
# tesvarn cannot open the image for writing, and the check, which opens it
# for reading only, must predict that refusal; on a full one a growing image
# fails in tesvarn, which the check cannot foresee and must say so. Needs
# `unshare` and a user namespace (or root); skipped with status 77 where the
# machine grants neither.
#
#   usage: tests/check_namespace.sh TESVARN TESVARN-CHECK
set -u

TOOL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
CHECK=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-check-ns.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1

if ! unshare -rm true 2>/dev/null; then
  echo "skipped: no mount namespace here (unshare -rm)"
  exit 77
fi
failed=0

# ns WHY SETUP: in a new mount namespace, mounts a tmpfs on mnt/ and runs
# SETUP there (which makes in.s19 and img.bin), then tesvarn-check --json and
# tesvarn on them; leaves check.json, tesvarn.out and tesvarn.status.
ns() {
  local setup=$2
  rm -rf mnt ./*.json ./*.out ./*.status
  mkdir mnt
  # shellcheck disable=SC2016 # expanded by the inner shell, from its arguments
  unshare -rm bash -c 'cd mnt && mount -t tmpfs -o size=64k none . && cd "$PWD" &&
    '"$setup"' || exit 99
    "$1" --json in.s19 8000 img.bin >../check.json 2>../check.err
    "$0" in.s19 8000 img.bin >../tesvarn.out 2>&1
    echo $? >../tesvarn.status' "$TOOL" "$CHECK"
}

report() { perl -e 'local $/; $_ = <STDIN>; /"'"$1"'":("(?:[^"\\]|\\.)*"|\d+)/ and print $1' <check.json; }
# The JSON form of what tesvarn printed, as the report writes it.
as_json() { perl -e 'local $/; $_ = <STDIN>; s/\\/\\\\/g; s/"/\\"/g; s/\n/\\n/g; s/\r/\\r/g; s/\t/\\t/g; print "\"$_\""'; }

verdict() {
  if [[ -n $2 ]]; then
    printf 'FAIL: %s:%s\n' "$1" "$2"
    failed=1
  else
    printf 'ok: %s\n' "$1"
  fi
}

records="printf 'S1048000AAD1\\n' >in.s19 && printf '\\0\\0' >img.bin"
# shellcheck disable=SC2016 # expanded in the namespace
ns "" "$records"' && mount -o remount,ro . && cd "$PWD"'
why="a read-only file system: the check gives tesvarn's refusal to open the image"
problems=""
[[ $(<tesvarn.status) == 1 ]] || problems+=" tesvarn's status $(<tesvarn.status), not 1;"
grep -q "Can't open file: img.bin" tesvarn.out || problems+=" tesvarn did not refuse;"
[[ $(report status) == "$(<tesvarn.status)" ]] || problems+=" status $(report status);"
[[ $(report output) == "$(as_json <tesvarn.out)" ]] || problems+=" output $(report output);"
[[ -s check.err ]] && problems+=" wrote to standard error;"
verdict "$why" "$problems"

# Full: the image's one block is there, the records past it need more.
full="$records"' && { dd if=/dev/zero of=fill bs=4096 2>/dev/null; true; } &&
  printf "S1048000AAD1\nS104F000BB50\n" >in.s19'
ns "" "$full"
why="a full file system: tesvarn fails where the image grows, the check says it cannot foresee it"
problems=""
grep -q "Error on File" tesvarn.out || problems+=" tesvarn did not fail: $(<tesvarn.out);"
[[ $(report status) == 0 ]] || problems+=" the check's status $(report status), not 0;"
grep -q 'a full disk or a file-size limit would make tesvarn fail there' check.json ||
  problems+=" the report does not say it cannot foresee a full disk;"
verdict "$why" "$problems"

exit "$failed"
