#!/usr/bin/env bash
# Runs of the tool that only a mount namespace of its own can set up: the
# null device taken away (the closed streams cannot be mended), bound under
# another name (the null device, not a standard stream, whatever its name),
# or /proc mounted a second time (a closed stream's entry by another path).
# Needs `unshare` and a user namespace (or root); skipped with status 77
# where the machine grants neither. The rows that mount /proc need a process
# namespace of their own as well, and are skipped alone where it is refused.
#
#   usage: tests/namespace.sh TOOL
set -u

TOOL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-ns.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1

if ! unshare -rm true 2>/dev/null; then
  echo "skipped: no mount namespace here (unshare -rm)"
  exit 77
fi

# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
failed=0
# How the rows' namespaces are made: a mount namespace, and for the rows that
# mount /proc a process namespace too (in which the tool is process 1).
unshare_args=(-rm)

# Before a row, `start WORDS` puts WORDS in place of the `exec` that starts
# the tool: `start ''` makes it a child of the namespace's shell, `start
# 'exec chroot nr'` runs it in another root.
start_words="exec"
start() { start_words=$1; }

# ns WHY WANT_STATUS WANT_STDOUT WANT_IMAGE_HEX SETUP REDIRECTIONS ARGS...
# Runs the tool in a new namespace (unshare_args) after SETUP, with REDIRECTIONS, on
# a fresh in.s19 (one record, AA at 0) and a two-byte image of zeros.
ns() {
  local why=$1 status=$2 out=$3 image=$4 setup=$5 redirs=$6 got words=$start_words
  shift 6
  start_words="exec"
  printf 'S1048000AAD1\n' >in.s19
  printf '\0\0' >img.bin
  : >nul
  # shellcheck disable=SC2016 # expanded by the inner shell, from its arguments
  unshare "${unshare_args[@]}" bash -c "$setup"' && eval "'"$words"' \"\$0\" \"\$@\" >got.out 2>got.err '"$redirs"'"; exit $?' \
    "$TOOL" "$@"
  got=$?
  local problems=""
  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  printf '%b' "$out" >want.out
  cmp -s want.out got.out || problems+=" standard output differs: $(cmp want.out got.out 2>&1);"
  [[ -s got.err ]] && problems+=" wrote to standard error;"
  [[ $(od -An -tx1 img.bin | tr -d ' \n') == "$image" ]] || problems+=" image differs;"
  if [[ -n $problems ]]; then
    printf 'FAIL: %s:%s\n' "$why" "$problems"
    failed=1
  else
    printf 'ok: %s\n' "$why"
  fi
}

# /dev as an empty folder: no null device to open.
hide='mount -t tmpfs none /dev'
ns "no null device and standard input closed: status 1 before the banner, nothing done" \
  1 '' 0000 "$hide" '<&-' in.s19 8000 img.bin
ns "no null device and standard output closed: status 1, nothing done" \
  1 '' 0000 "$hide" '>&-' in.s19 8000 img.bin
ns "no null device, every stream open: nothing to mend, a run as usual" \
  0 "$B$D" aa00 "$hide" '' in.s19 8000 img.bin
# The null device bound onto nul: its device and inode, but not a stream's name.
bind='mount --bind /dev/null nul'
ns "the null device bound under another name opens while standard input is closed" \
  0 "$B$D" 0000 "$bind" '<&-' nul 8000 img.bin
ns "... and as the image while standard output is closed" \
  0 '' 0000 "$bind" '>&-' in.s19 8000 nul

# A second mount of /proc, at pp: the process's descriptors are there too, as
# pp/self/fd and pp/thread-self/fd. A closed stream named so is refused as
# by /dev/fd, not read as an empty S-record file nor given the image's bytes.
unshare_args=(-rmpf --mount-proc)
if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
  echo "skipped: the rows with a second /proc: no process namespace here (unshare -rmpf)"
  exit "$failed"
fi
proc='mkdir -p pp x/1/fd && cp in.s19 x/1/fd/0 && mount -t proc proc pp'
ns "a closed standard input named through a second mount of /proc cannot be opened" \
  1 "${B}Can't open file: pp/self/fd/0\r\n$U" 0000 "$proc" '<&-' pp/self/fd/0 8000 img.bin
ns "... nor by its thread's folder there" \
  1 "${B}Can't open file: pp/thread-self/fd/0\r\n$U" 0000 "$proc" '<&-' pp/thread-self/fd/0 8000 img.bin
ns "a closed standard output named as the image through a second /proc takes no byte" \
  1 '' 0000 "$proc" '>&-' in.s19 8000 pp/self/fd/1
# The tool is process 1 here: x/1/fd is named as /proc's folder of its
# descriptors would be, but is an ordinary folder.
ns "a file named 0 in a folder named as /proc's own, but not /proc, opens" \
  0 "$B$D" aa00 "$proc" '<&-' x/1/fd/0 8000 img.bin
# The tool as process 2, a child of the shell (process 1) whose standard
# input is in.s19: /proc/1/fd is another process's folder, though its number
# is the tool's own less one, and its 0 opens as the file it stands for.
start ''
ns "another process's standard input, by /proc, opens while the tool's own is closed" \
  0 "$B$D" aa00 'exec <in.s19' '<&-' /proc/1/fd/0 8000 img.bin
# A link in the root folder itself, /stdin, to the closed standard input: the
# folder of /stdin is /, with its slash. The tool runs in a root of its own,
# made of the system's folders, its own and this one.
# shellcheck disable=SC2016 # expanded by the namespace's shell
newroot='mkdir -p nr && mount -t tmpfs none nr &&
  for d in usr bin lib lib32 lib64 sbin dev proc; do
    if [[ -L /$d ]]; then cp -P "/$d" nr/; elif [[ -d /$d ]]; then mkdir "nr/$d" && mount --rbind "/$d" "nr/$d"; fi
  done &&
  mkdir -p "nr${0%/*}" "nr$PWD" && mount --bind "${0%/*}" "nr${0%/*}" && mount --bind . "nr$PWD" &&
  ln -s /proc/self/fd/0 nr/stdin'
start 'exec chroot nr'
ns "a link in the root folder to a closed standard input cannot be opened" \
  1 "${B}Can't open file: /stdin\r\n$U" 0000 "$newroot" '<&-' /stdin 8000 "$SCRATCH/img.bin"
exit "$failed"
