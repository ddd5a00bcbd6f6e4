# shellcheck shell=bash
# What the tables of tesvarn-check share: hex (tests/hex.sh) and a file's
# fingerprint.
#
#   usage: source tests/check_lib.sh

# shellcheck source=tests/hex.sh
source "$(dirname "${BASH_SOURCE[0]}")/hex.sh" || return 1

# A file's size, times and bytes, to compare after a run: the check writes
# to neither input.
fingerprint() {
  [[ -e $1 ]] && stat -c '%s %y %z' "$1"
  [[ -f $1 ]] && sha256sum <"$1"
  true
}
