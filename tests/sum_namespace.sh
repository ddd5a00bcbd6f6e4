#!/usr/bin/env bash
# tesvarn-sum --fix on file systems that only a mount namespace of its own
# can give, whoever runs it (root included): one mounted read-only, and a
# full one, where a write fails only where the word falls in a hole of a
# sparse image. Needs `unshare` and a user namespace (or root); skipped with
# status 77 where the machine grants neither.
#
#   usage: tests/sum_namespace.sh TOOL
set -u

TOOL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-sum-ns.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1

if ! unshare -rm true 2>/dev/null; then
  echo "skipped: no mount namespace here (unshare -rm)"
  exit 77
fi
failed=0

# ns WHY WANT_STATUS WANT_STDOUT WANT_IMAGE SETUP ARGS...
# In a new mount namespace, mounts a tmpfs on mnt/, runs SETUP there (which
# makes mnt/img.bin), then the tool with ARGS in mnt/; the image is then
# compared with WANT_IMAGE, a file of the scratch folder.
ns() {
  local why=$1 status=$2 out=$3 want=$4 setup=$5 got problems=""
  shift 5
  rm -rf mnt got.out got.err after.bin
  mkdir mnt
  # shellcheck disable=SC2016 # expanded by the inner shell, from its arguments
  unshare -rm bash -c 'cd mnt && '"$setup"' && cd "$PWD" || exit 99
    "$0" "$@" >../got.out 2>../got.err
    status=$?
    cp img.bin ../after.bin
    exit "$status"' "$TOOL" "$@"
  got=$?
  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  printf '%b' "$out" >want.out
  cmp -s want.out got.out || problems+=" standard output differs: $(cat got.out);"
  [[ -s got.err ]] && problems+=" wrote to standard error;"
  cmp -s "$want" after.bin || problems+=" image differs: $(cmp "$want" after.bin 2>&1);"
  if [[ -n $problems ]]; then
    printf 'FAIL: %s:%s\n' "$why" "$problems"
    failed=1
  else
    printf 'ok: %s\n' "$why"
  fi
}

# The image: 01, then zeros to 8 KiB, its second page a hole. Each layout
# below sums 0000-0FFE (0x0001); neg stores 0xFFFF, so that a byte written
# shows against the zeros.
printf '\1' >img.bin && truncate -s 8192 img.bin
cp img.bin before.bin
printf '\1' >fixed0.bin && printf '\0\xff\xff' >>fixed0.bin && truncate -s 8192 fixed0.bin
# shellcheck disable=SC2016 # expanded in the namespace
mount_tmpfs='mount -t tmpfs -o size=64k none . && cd "$PWD"'
make_image="printf '\\1' >img.bin && truncate -s 8192 img.bin"
# Fills the file system: dd stops at the first write that finds no room.
fill='{ dd if=/dev/zero of=fill bs=4096 2>/dev/null; true; }'

# shellcheck disable=SC2016 # expanded in the namespace
readonly_fs="$mount_tmpfs && $make_image"' && mount -o remount,ro . && cd "$PWD"'
ns "a read-only file system: --fix says the image cannot be opened for writing, status 1" \
  1 "Stored 0x0000 at 0x0002 (image offset 0x0002), computed 0xFFFF: the sum is wrong.\nNot fixed: cannot open img.bin for writing: Read-only file system; the word is still 0x0000.\n" \
  before.bin "$readonly_fs" --fix sum=0-1,at=2,neg 0 img.bin
ns "a read-only file system and nothing to fix: status 0, nothing written" \
  0 "Stored 0x0000 at 0x0002 (image offset 0x0002), computed 0x0000: the sum is right.\nNothing to fix: the word at 0x0002 is 0x0000 already; nothing written.\n" \
  before.bin "$readonly_fs" --fix sum=1-1,at=2,neg 0 img.bin

full_fs="$mount_tmpfs && $make_image && $fill"
ns "a full disk, the word in the image's first page, which holds data: fixed" \
  0 "Stored 0x0000 at 0x0002 (image offset 0x0002), computed 0xFFFF: the sum is wrong.\nFixed: the word at 0x0002 was 0x0000, is now 0xFFFF.\n" \
  fixed0.bin "$full_fs" --fix sum=0-1,at=2,neg 0 img.bin
ns "a full disk, the word in a hole: not written, reported, status 1" \
  1 "Stored 0x0000 at 0x1000 (image offset 0x1000), computed 0xFFFF: the sum is wrong.\nNot fixed: cannot write img.bin: No space left on device; the word is still 0x0000.\n" \
  before.bin "$full_fs" --fix sum=0-FFF,at=1000,neg 0 img.bin
ns "a full disk, the word across the edge of a hole: never half written" \
  1 "Stored 0x0000 at 0x0FFF (image offset 0x0FFF), computed 0xFFFF: the sum is wrong.\nNot fixed: cannot write img.bin: No space left on device; the word is still 0x0000.\n" \
  before.bin "$full_fs" --fix sum=0-FFE,at=FFF,neg 0 img.bin
exit "$failed"
