#!/usr/bin/env bash
# tesvarn-check against tesvarn on file systems that only a mount namespace
# of its own can give, whoever runs it (root included): on a read-only one
# tesvarn cannot open the image for writing, and the check, which opens it
# for reading only, must predict that refusal; on a full one a growing image
# fails in tesvarn, which the check cannot foresee and must say so. Then the
# files whose open the system alone decides, or that another program waits
# in: an append-only image, a running program, a block device's end, a FIFO
# with a writer waiting. Needs `unshare` and a user namespace (or root) for
# the first, root for a loop device and `chattr +a`; what the machine does
# not grant is skipped, and the test then ends with status 77.
#
#   usage: tests/check_namespace.sh TESVARN TESVARN-CHECK
set -u

TOOL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
CHECK=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-check-ns.XXXXXX")
loop="" started=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  [[ -n $started ]] && kill "$started" 2>/dev/null
  [[ -n $loop ]] && losetup -d "$loop"
  chattr -a "$SCRATCH/img.bin" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
cd "$SCRATCH" || exit 1
failed=0 skipped=0

skip() {
  printf 'skipped: %s: %s\n' "$1" "$2"
  skipped=1
}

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

# The report's status and output are tesvarn's own, and nothing went to
# standard error.
agrees() {
  local problems=""
  [[ $(report status) == "$(<tesvarn.status)" ]] || problems+=" status $(report status), tesvarn's $(<tesvarn.status);"
  [[ $(report output) == "$(as_json <tesvarn.out)" ]] || problems+=" output $(report output);"
  [[ -s check.err ]] && problems+=" wrote to standard error;"
  printf '%s' "$problems"
}

# pair ARGS...: tesvarn-check --json and then tesvarn on the same arguments,
# here; leaves check.json, tesvarn.out and tesvarn.status.
pair() {
  "$CHECK" --json "$@" >check.json 2>check.err
  "$TOOL" "$@" >tesvarn.out 2>&1
  echo $? >tesvarn.status
}

if unshare -rm true 2>/dev/null; then
records="printf 'S1048000AAD1\\n' >in.s19 && printf '\\0\\0' >img.bin"
# shellcheck disable=SC2016 # expanded in the namespace
ns "" "$records"' && mount -o remount,ro . && cd "$PWD"'
why="a read-only file system: the check gives tesvarn's refusal to open the image"
problems=""
[[ $(<tesvarn.status) == 1 ]] || problems+=" tesvarn's status $(<tesvarn.status), not 1;"
grep -q "Can't open file: img.bin" tesvarn.out || problems+=" tesvarn did not refuse;"
problems+=$(agrees)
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
else
  skip "a read-only and a full file system" "no mount namespace here (unshare -rm)"
fi

printf 'S1048000AAD1\n' >in.s19
printf '\0\0' >img.bin
why="an append-only image: the check gives tesvarn's refusal to open it"
if chattr +a img.bin 2>/dev/null; then
  pair in.s19 8000 img.bin
  chattr -a img.bin
  problems=""
  grep -q "Can't open file: img.bin" tesvarn.out || problems+=" tesvarn did not refuse;"
  verdict "$why" "$problems$(agrees)"
else
  skip "$why" "chattr +a is not granted here"
fi

# A program that runs is found by what the system shows of it, not by a
# time: its executable is the image once it has started.
why="a running program as the image: the check gives tesvarn's refusal to open it"
cp "$(command -v sleep)" img.bin && chmod +x img.bin
./img.bin 300 &
started=$!
for ((tries = 0; tries < 1200; tries++)); do
  [[ $(readlink "/proc/$started/exe" 2>/dev/null) == "$SCRATCH/img.bin" ]] && break
  sleep 0.05
done
pair in.s19 8000 img.bin
kill "$started"
wait "$started" 2>/dev/null
started=""
problems=""
grep -q "Can't open file: img.bin" tesvarn.out || problems+=" tesvarn did not refuse;"
verdict "$why" "$problems$(agrees)"

# 1 KiB: the record at 03FE writes two bytes in and two past the end.
why="a block device's end is its size: a record across it fails, as in tesvarn"
head -c 1024 /dev/zero >dev.img
if loop=$(losetup -f --show dev.img 2>/dev/null) && [[ -n $loop ]]; then
  printf 'S10703FEAABBCCDDE9\n' >end.s19
  pair end.s19 0 "$loop"
  problems=""
  grep -q "Error on File Write: $loop" tesvarn.out || problems+=" tesvarn did not fail: $(<tesvarn.out);"
  [[ $(od -An -tx1 -j1020 dev.img | tr -d ' ') == 0000aabb ]] ||
    problems+=" tesvarn did not write the bytes before the end;"
  verdict "$why" "$problems$(agrees)"
  losetup -d "$loop"
  loop=""
else
  skip "$why" "no loop device here (losetup)"
fi

# A writer waits in the FIFO's open, found by what the system shows of it;
# once the check is done, a reader of our own takes its byte. Had the check
# opened the FIFO, the writer would have died of SIGPIPE, or its byte would
# have gone with the check's end.
why="a FIFO as the image is not opened: a writer waiting in it is not released"
rm -f img.bin
mkfifo img.bin
sh -c 'printf x >img.bin' &
started=$!
for ((tries = 0; tries < 1200; tries++)); do
  wchan=$(cat "/proc/$started/wchan" 2>/dev/null)
  [[ $wchan == fifo_open || $wchan == wait_for_partner ]] && break
  sleep 0.05
done
"$CHECK" in.s19 8000 img.bin >check.out 2>check.err
problems=""
exec 3<>img.bin
wait "$started"
writer=$?
started=""
got=""
read -r -t 5 -n 1 -u 3 got
exec 3<&-
[[ $writer == 0 ]] || problems+=" the writer ended with status $writer;"
[[ $got == x ]] || problems+=" the writer's byte was lost;"
grep -q "Error on File Seek: 0" check.out || problems+=" the check did not give tesvarn's failed seek;"
verdict "$why" "$problems"

# Five descriptors: the three standard streams, the S-record file and the
# image, as tesvarn holds them; the check's own file to compare with is no
# reason to foresee that tesvarn cannot open the image.
why="--expect under ulimit -n 5: tesvarn's opens are foreseen without the check's own file"
rm -f img.bin
printf 'S1048000AAD1\n' >in.s19
printf '\0\0' >img.bin
printf '\0\0' >want.bin
(ulimit -n 5 && "$CHECK" --json --expect want.bin in.s19 0 img.bin >check.json 2>check.err)
(ulimit -n 5 && "$TOOL" in.s19 0 img.bin >tesvarn.out 2>&1)
echo $? >tesvarn.status
problems=""
grep -q "Done" tesvarn.out || problems+=" tesvarn did not complete: $(<tesvarn.out);"
verdict "$why" "$problems$(agrees)"

((failed)) && exit 1
((skipped)) && exit 77
exit 0
