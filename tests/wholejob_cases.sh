# shellcheck shell=bash
# The cases of tests/wholejob.sh: the whole job as a user runs it, one
# command after another, with every file's bytes checked after each. Most
# cases patch a 16-byte image at offset FFF0, so that its last byte sits
# at 0xFFFF.
R1='S105FFF0AABBA6\n'

# --- --help ---------------------------------------------------------------------
# Each long option of a manual page, as its list names it (.It Fl \-NAME,
# or .It Fl o Ar file , Fl \-NAME).
options_of() { sed -e 's/\\-/-/g' "$ROOT/doc/$1.1" | sed -n 's/^\.It .*Fl -\([a-z-]*\).*/\1/p'; }
for tool in tesvarn-check tesvarn-sum; do
  case_ "$tool --help: the synopsis and a line for every option of the manual, status 0"
  run 0 "$tool --help >help.txt"
  run 0 "head -n 1 help.txt | grep -q '^usage: $tool '"
  for option in $(options_of "$tool"); do
    run 0 "grep -q -e '^  \(-[a-z], \)\?--$option ' help.txt"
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

# --- --output: the whole job in one command -------------------------------------
L='sum=8000-FFFD,at=FFFE'
# The shipped example's image with a right sum, as an ECM's would be.
stock() {
  put stock.bin '<examples/ecm.bin'
  run 0 "tesvarn-sum --fix $L 0x8000 stock.bin >/dev/null && cp stock.bin ecm.bin"
  put patch.s19 '<examples/patch.s19'
}
case_ "-o: the example patched and its sum fixed in a new file, the undo taking the file back"
stock
run 0 "tesvarn-check -o new.bin --sum $L --undo undo.s19 patch.s19 0x8000 ecm.bin"
has "  sum-wrong (resolved): $L: the patch leaves the sum wrong: the word at 0xFFFE stays 0xA591, computed 0x9B66 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed"
has "Written: new.bin, 32768 bytes: the image as tesvarn leaves it, the word of $L fixed to 0x9B66"
same ecm.bin stock.bin
# The same job by hand, on a copy: tesvarn, then tesvarn-sum --fix.
run 0 "cp ecm.bin ref.bin && tesvarn patch.s19 0x8000 ref.bin && tesvarn-sum --fix $L 0x8000 ref.bin"
same new.bin ref.bin
run 0 "tesvarn-sum $L 0x8000 new.bin"
run 0 'tesvarn undo.s19 0x8000 new.bin'
same new.bin stock.bin
case_ "-o with a finding standing: no file, no undo file; the -o command offered does the job"
stock
run 1 "tesvarn-check --sum $L --undo undo.s19 -o new.bin --json patch.s19 800 ecm.bin >/dev/null"
run 1 "tesvarn-check --sum $L --undo undo.s19 -o new.bin patch.s19 800 ecm.bin"
has "    try: tesvarn-check --sum $L --undo undo.s19 -o new.bin patch.s19 0x8000 ecm.bin"
has '    try: tesvarn patch.s19 0x8000 ecm.bin'
has 'Not written: new.bin: 3 findings stand'
gone new.bin
gone undo.s19
try 1 0
run 0 "cp ecm.bin ref.bin && tesvarn patch.s19 0x8000 ref.bin && tesvarn-sum --fix $L 0x8000 ref.bin"
same new.bin ref.bin
same ecm.bin stock.bin
try 2 0
run 0 'cp stock.bin ref.bin && tesvarn patch.s19 0x8000 ref.bin && cmp ecm.bin ref.bin'
case_ "-o: an accepted finding lets the file be written; the report then names it"
text in.s19 "$R1"
put img.bin 'AA 00 FF*14'
run 0 'tesvarn-check --free FF --accept overwrites-used -o new.bin in.s19 FFF0 img.bin'
has 'Written: new.bin, 16 bytes: the image as tesvarn leaves it'
bytes new.bin 'AA BB FF*14'
bytes img.bin 'AA 00 FF*14'
case_ "-o with --accept overwrites-used@A-B: the sites accepted let it write, one left out stops it"
stock
run 1 "tesvarn-check --free FF --accept overwrites-used@8000-8002 -o new.bin patch.s19 0x8000 ecm.bin"
has '  overwrites-used: 44 bytes written over bytes that were not 0xFF: 0x8230-0x8247, 0x8A40-0x8A51, 0x9C10-0x9C11; 3 more at accepted addresses'
has 'Not written: new.bin: 1 finding stands'
gone new.bin
A='--accept overwrites-used@8000-8002 --accept overwrites-used@8230-8247'
run 0 "tesvarn-check --free FF $A --accept overwrites-used@8A40-9C11 -o new.bin patch.s19 0x8000 ecm.bin"
has '  overwrites-used (accepted): 47 bytes written over bytes that were not 0xFF: 0x8000-0x8002, 0x8230-0x8247, 0x8A40-0x8A51, 0x9C10-0x9C11'
run 0 'cp ecm.bin ref.bin && tesvarn patch.s19 0x8000 ref.bin'
same new.bin ref.bin
same ecm.bin stock.bin
case_ "-o never over a file: the output that exists, the image by another name, the undo file"
text in.s19 "$R1"
put img.bin 'FF*16'
put new.bin '00'
run 2 'tesvarn-check -o new.bin in.s19 FFF0 img.bin' 'tesvarn-check: --output new.bin: the file exists, and is never replaced\n'
bytes new.bin '00'
run 2 'tesvarn-check -o ./img.bin in.s19 FFF0 img.bin' 'tesvarn-check: --output ./img.bin names an input or the undo file\n'
run 2 'ln -s gone.bin link.bin; tesvarn-check --output=link.bin in.s19 FFF0 img.bin' 'tesvarn-check: --output link.bin: the file exists, and is never replaced\n'
gone gone.bin
run 2 'tesvarn-check -o u.s19 --undo u.s19 in.s19 FFF0 img.bin' 'tesvarn-check: --output u.s19 names an input or the undo file\n'
run 2 'tesvarn-check -o a.bin --output b.bin in.s19 FFF0 img.bin' 'tesvarn-check: --output given twice\n'
bytes img.bin 'FF*16'
case_ "-o that cannot be written: status 1, no file, and the undo file taken away with it"
text in.s19 "$R1"
put img.bin 'FF*16'
run 1 'tesvarn-check --undo undo.s19 -o no/new.bin in.s19 FFF0 img.bin | tail -n 1' 'Not written: no/new.bin: No such file or directory\n'
gone undo.s19
run 0 'ls | grep -c -e "undo.s19" -e "new.bin" || true' '0\n'
case_ "-o when tesvarn would fail: not written, and the report says why"
text in.s19 'S105FFF0AABB00\n'
put img.bin 'FF*16'
run 1 'tesvarn-check -o new.bin in.s19 FFF0 img.bin | tail -n 1' 'Not written: new.bin: tesvarn would fail\n'
gone new.bin
case_ "-o with standard output on the file: nothing printed, nothing written"
text in.s19 "$R1"
put img.bin 'FF*16'
run 2 'tesvarn-check -o new.bin in.s19 FFF0 img.bin >new.bin'
bytes new.bin ''

# --- --all-copies: a stacked chip, each copy patched and summed ------------------
# The stock 32 KiB image twice, as a 27C512 holds it: offset 0x8000 names the
# lower copy, 0x0000 the upper one.
stacked() {
  stock
  run 0 'cat stock.bin stock.bin >chip.bin && cp chip.bin chip-before.bin'
}
# The same job by hand, on a copy: tesvarn and tesvarn-sum --fix at each
# copy's offset.
by_hand() {
  run 0 "cp chip-before.bin ref.bin && tesvarn patch.s19 0x8000 ref.bin && tesvarn patch.s19 0x0000 ref.bin"
  run 0 "tesvarn-sum --fix $L 0x8000 ref.bin && tesvarn-sum --fix $L 0x0000 ref.bin"
}
case_ "--all-copies -o: both copies patched and both sums fixed, as tesvarn and tesvarn-sum at each offset"
stacked
run 0 "tesvarn-check --all-copies --sum $L -o new.bin patch.s19 0x8000 chip.bin"
has 'Copies: the patch written into each of the 2 copies of 32768 bytes, at offsets 0x8000, 0x0000 (--all-copies)'
has "Written: new.bin, 65536 bytes: the image as tesvarn leaves it, in each of its 2 copies, the word of $L fixed to 0x9B66 in the copy at 0x0000, the word of $L fixed to 0x9B66 in the copy at 0x8000"
by_hand
same new.bin ref.bin
same chip.bin chip-before.bin
run 0 "tesvarn-sum $L 0x8000 new.bin && tesvarn-sum $L 0x0000 new.bin"
run 0 "tesvarn-sum --all-copies $L 0x8000 new.bin" "$(printf 'Stored 0x9B66 at 0xFFFE (image offset 0x%s), computed 0x9B66: the sum is right.\\n' 7FFE FFFE)"
case_ "a stacked chip without --all-copies: no try: runs tesvarn on one copy; the one offered does the job"
stacked
run 1 "tesvarn-check --sum $L -o new.bin patch.s19 0x8000 chip.bin"
has "    try: tesvarn-check --sum $L -o new.bin --all-copies patch.s19 0x8000 chip.bin"
run 1 "grep -e '^ *try: tesvarn ' report.out"
gone new.bin
try 1 0
by_hand
same new.bin ref.bin
same chip.bin chip-before.bin

# --- Every form of a layout through the whole job --------------------------------
# Each form's 16-byte image with its sum right, and the value that its fix
# writes once R1 has taken the sum 0x99 down: -o writes what tesvarn and
# tesvarn-sum --fix write by hand, in the words of the form. FIX's 14 FFs
# and 00 00 come to its target; bits=8 keeps 0xF2 in one byte; not stores
# the complement of 0x0DF2; words sums 7 words of FFFF.
FIX=sum=FFF0-FFFF,fix=FFFE,target=0DF2
FORMS=(
  "$FIX|FF*14 00 00|correction word|0x0099"
  'sum=FFF0-FFFD,at=FFFE,bits=8|FF*14 F2 FF|byte|0x59'
  'sum=FFF0-FFFD,at=FFFE,not|FF*14 F2 0D|word|0xF2A6'
  'sum=FFF0-FFFD,at=FFFE,words|FF*14 FF F9|word|0xAAB5'
)
for row in "${FORMS[@]}"; do
  IFS='|' read -r form image what value <<<"$row"
  case_ "-o with $form: the $what written as tesvarn-sum --fix writes it"
  text in.s19 "$R1"
  put img.bin "$image"
  run 0 "tesvarn-check -o new.bin --sum $form in.s19 FFF0 img.bin"
  has "Written: new.bin, 16 bytes: the image as tesvarn leaves it, the $what of $form fixed to $value"
  bytes img.bin "$image"
  run 0 "cp img.bin ref.bin && tesvarn in.s19 FFF0 ref.bin && tesvarn-sum --fix $form FFF0 ref.bin"
  same new.bin ref.bin
  run 0 "tesvarn-sum $form FFF0 new.bin"
done
case_ "-o with a correction that no value solves: no fix offered, nothing written"
text in.s19 "$R1"
put img.bin 'FF*16'
run 1 'tesvarn-check -o new.bin --sum sum=FFF0-FFFF,fix=FFFE,target=0FF0 in.s19 FFF0 img.bin'
has 'Not written: new.bin: 1 finding stands'
gone new.bin
bytes img.bin 'FF*16'
case_ "--all-copies -o with bits=8: each copy patched and its byte fixed, as by hand at each offset"
text in.s19 "$R1"
put img.bin 'FF*14 F2 FF FF*14 F2 FF'
B8=sum=FFF0-FFFD,at=FFFE,bits=8
run 0 "tesvarn-check --all-copies -o new.bin --sum $B8 in.s19 FFF0 img.bin"
has "Written: new.bin, 32 bytes: the image as tesvarn leaves it, in each of its 2 copies, the byte of $B8 fixed to 0x59 in the copy at 0x0000, the byte of $B8 fixed to 0x59 in the copy at 0x0010"
run 0 'cp img.bin ref.bin && tesvarn in.s19 FFF0 ref.bin && tesvarn in.s19 FFE0 ref.bin'
run 0 "tesvarn-sum --fix $B8 FFF0 ref.bin && tesvarn-sum --fix $B8 FFE0 ref.bin"
same new.bin ref.bin
bytes img.bin 'FF*14 F2 FF FF*14 F2 FF'
case_ "tesvarn-sum --all-copies --fix with a correction word: each copy as --fix at its offset"
put img.bin 'AA BB FF*12 00 00 FF*14 00 00'
run 0 "tesvarn-sum --all-copies --fix $FIX FFF0 img.bin" 'Sum 0x0D59, target 0x0DF2: the sum is wrong.
Fixed: the word at 0xFFFE was 0x0000, is now 0x0099.
Sum 0x0DF2, target 0x0DF2: the sum is right.
Nothing to fix: the word at 0xFFFE is 0x0000 already; nothing written.\n'
put ref.bin 'AA BB FF*12 00 00 FF*14 00 00'
run 0 "tesvarn-sum --fix $FIX FFF0 ref.bin; tesvarn-sum --fix $FIX FFE0 ref.bin"
same img.bin ref.bin
run 0 "tesvarn-sum --all-copies $FIX FFF0 img.bin"
case_ "sum-outside names a target=@ADDR's bytes outside the image"
text in.s19 "$R1"
put img.bin 'FF*16'
run 1 'tesvarn-check --sum sum=FFF0-FFFF,fix=FFFC,target=@FFEE in.s19 FFF0 img.bin'
has '  sum-outside: sum=FFF0-FFFF,fix=FFFC,target=@FFEE: bytes of the layout lie outside the image, which holds 0xFFF0-0xFFFF at offset 0xFFF0: 0xFFEE-0xFFEF; it is not summed'

# --- An undo that knows what it undoes -------------------------------------------
# Patch 1 (the example) with its undo file, then patch 3 over two of its
# bytes, then patch 1's undo.
P3='S1058A4C010221\n'
case_ "an undo after a later patch over its bytes: undo-stale, and the undo of the intact bytes only"
stock
text p3.s19 "$P3"
run 0 'tesvarn-check --undo undo1.s19 patch.s19 0x8000 ecm.bin >/dev/null && tesvarn patch.s19 0x8000 ecm.bin'
run 0 'head -n 1 undo1.s19' 'S0070000554E444FC2\n'
run 0 'tesvarn p3.s19 0x8000 ecm.bin && cp ecm.bin ecm-3.bin'
run 1 'tesvarn-check -o new.bin undo1.s19 0x8000 ecm.bin'
has '  undo-stale: 2 of the 47 bytes that this undo file'"'"'s patch wrote are no longer its, at CPU addresses 0x8A4C-0x8A4D: a later patch changed them, and the undo would put the bytes from before the patch back under it'
has '    try: tesvarn-check -o new.bin --undo-only-intact undo1.s19 0x8000 ecm.bin'
gone new.bin
try 1 0
# Patch 3 alone on the stock image, by tesvarn.
run 0 'cp stock.bin ref.bin && tesvarn p3.s19 0x8000 ref.bin'
same new.bin ref.bin
same ecm.bin ecm-3.bin
case_ "the undo applied by tesvarn is byte for byte the same; then it is undo-not-applied"
stock
run 0 'tesvarn-check --undo undo1.s19 patch.s19 0x8000 ecm.bin >/dev/null && tesvarn patch.s19 0x8000 ecm.bin'
run 0 'grep -c "^; wrote " undo1.s19' '6\n'
run 0 'tesvarn-check undo1.s19 0x8000 ecm.bin >/dev/null'
run 0 'tesvarn undo1.s19 0x8000 ecm.bin'
same ecm.bin stock.bin
run 1 'tesvarn-check undo1.s19 0x8000 ecm.bin'
has "  undo-not-applied: none of the 47 bytes that this undo file's patch wrote is in the image: it is undone already, or the image is another"
case_ "--all-copies --undo-only-intact -o: the later patch's byte left in each copy, not in one"
text undo.s19 'S0070000554E444FC2\n; wrote FFF0 AA BB\nS105FFF0FFFF0D\nS9030000FC\n'
put img.bin 'AA 00 FF*14 AA 00 FF*14'
run 0 'tesvarn-check --all-copies --undo-only-intact -o new.bin undo.s19 FFE0 img.bin'
bytes new.bin 'FF 00 FF*14 FF 00 FF*14'
bytes img.bin 'AA 00 FF*14 AA 00 FF*14'

# --- A chip read as the image: the block that offset-unlikely's extract names ---
# Of a chip read of the stock image's first 0x10000 - OFFSET bytes, with FF
# below them: the JSON's extract, as tesvarn-chip's arguments, takes them.
for row in '0x8000|S1058000AABB15|FF*32768|32K --block 1 32768' \
  '0xC000|S105C000AABBD5|FF*49152|16K --block 3 16384'; do
  IFS='|' read -r offset record fill want <<<"$row"
  case_ "a chip read at $offset: tesvarn-chip --extract with offset-unlikely's extract takes the block the ECM reads"
  put stock.bin '<examples/ecm.bin'
  text in.s19 "$record\n"
  put fill.bin "$fill"
  run 0 "head -c \$((0x10000 - $offset)) stock.bin >top.bin && cat fill.bin top.bin >read.bin"
  run 1 "tesvarn-check --json in.s19 $offset read.bin >report.json"
  run 0 "perl -MJSON::PP -e 'local \$/; my \$e = decode_json(<STDIN>)->{findings}[0]{extract};
    print \"\$e->{size} --block \$e->{block} \$e->{bytes}\\n\"' <report.json" "$want\n"
  # Status 1: the FF blocks differ from the one taken.
  run 1 "tesvarn-chip --extract ${want% *} read.bin image.bin >/dev/null"
  same image.bin top.bin
  # The block tesvarn-chip takes when none is named: the same one.
  run 1 "tesvarn-chip --extract ${want%% *} read.bin again.bin >/dev/null"
  same again.bin top.bin
done
