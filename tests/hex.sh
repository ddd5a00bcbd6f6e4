# shellcheck shell=bash
# hex LISTING: writes the bytes that a hex listing such as "AA 00*3 FF"
# stands for, or with "<FILE" the bytes of a file of the repository.
# Long runs go through tr, so that a 64 KiB image is made at once.
#
#   usage: source tests/hex.sh   (then: hex 'AA 00*3' >file)
hex_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
hex() {
  local tok byte count i
  [[ $1 == \<* ]] && { cat "$hex_root/${1#<}"; return; }
  for tok in $1; do
    byte=${tok%%\**}
    count=1
    [[ $tok == *\** ]] && count=${tok#*\*}
    if ((count > 64)); then
      head -c "$count" /dev/zero | tr '\0' "$(printf '\\%03o' "0x$byte")"
      continue
    fi
    for ((i = 0; i < count; i++)); do printf '%b' "\\x$byte"; done
  done
}
