# shellcheck shell=bash
# The cases of tests/wholejob.sh: the whole job as a user runs it, one
# command after another, with every file's bytes checked after each. Most
# cases patch a 16-byte image at offset FFF0, so that its last byte sits
# at 0xFFFF.
R1='S105FFF0AABBA6\n'

# --- --help ---------------------------------------------------------------------
# Each option of a manual page, as its list names it (.It Fl \-NAME).
options_of() { sed -n 's/^\.It Fl \\-\([a-z-]*\).*/\1/p' "$ROOT/doc/$1.1"; }
for tool in tesvarn-check tesvarn-sum; do
  case_ "$tool --help: the synopsis and a line for every option of the manual, status 0"
  run 0 "$tool --help >help.txt"
  run 0 "head -n 1 help.txt | grep -q '^usage: $tool '"
  for option in $(options_of "$tool"); do
    run 0 "grep -q -e '^  --$option' help.txt"
  done
done
case_ "--help ends the options: nothing is checked or written, the files stay"
text in.s19 "$R1"
put img.bin 'FF*16'
run 0 'tesvarn-check --undo undo.s19 --help --sum nonsense in.s19 FFF0 img.bin | head -n 1' \
  'usage: tesvarn-check [options] [--] patch.s19 0xOffSet image.bin\n'
gone undo.s19
bytes img.bin 'FF*16'
run 0 'tesvarn-sum --fix --help sum=FFF0-FFFD,at=FFFE FFF0 img.bin >/dev/null'
bytes img.bin 'FF*16'
case_ "tesvarn has no --help: its three arguments are fixed, --help is a file name"
put img.bin 'FF*16'
run 1 'tesvarn --help FFF0 img.bin' "${B}Can't open file: --help\r\n${U}"

# --- A layout that does not fit: sum-outside ------------------------------------
case_ "sum-outside beside an offset typo: the offered command patches at the right offset"
text in.s19 "$R1"
put img.bin 'FF*16'
run 1 'tesvarn-check --sum sum=FFF0-FFFD,at=FFFE in.s19 FFE0 img.bin'
has '  sum-outside: sum=FFF0-FFFD,at=FFFE: bytes of the layout lie outside the image, which holds 0xFFE0-0xFFEF at offset 0xFFE0: 0xFFF0-0xFFFF; it is not summed'
has '    try: tesvarn in.s19 0xFFF0 img.bin'
try 1 0
bytes img.bin 'AA BB FF*14'
case_ "a layout that is not well formed stays a usage error: one line, status 2, nothing written"
text in.s19 "$R1"
put img.bin 'FF*16'
run 2 'tesvarn-check --undo undo.s19 --sum sum=FFF0-FFFD,at=FFFE,x=1 in.s19 FFE0 img.bin | wc -l' '1\n'
gone undo.s19
