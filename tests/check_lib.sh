# shellcheck shell=bash
# What the tables of tesvarn-check share: the bytes of a hex listing and a
# file's fingerprint.
#
#   usage: source tests/check_lib.sh   (after setting ROOT)

# Writes the bytes that a hex listing such as "AA 00*3 FF" stands for, or
# the file of the repository that "<examples/ecm.bin" names.
hex() {
  local tok byte count i
  [[ $1 == \<* ]] && { cat "$ROOT/${1#<}"; return; }
  for tok in $1; do
    byte=${tok%%\**}
    count=1
    [[ $tok == *\** ]] && count=${tok#*\*}
    for ((i = 0; i < count; i++)); do printf '%b' "\\x$byte"; done
  done
}

# A file's size, times and bytes, to compare after a run: the check writes
# to neither input.
fingerprint() {
  [[ -e $1 ]] && stat -c '%s %y %z' "$1"
  [[ -f $1 ]] && sha256sum <"$1"
  true
}
