# shellcheck shell=bash
# The end-to-end cases of tesvarn-diff, run by tests/diff_e2e.sh: one row
# each (see there).
#
# The fixtures: A is 16 bytes 00-0F; B differs from it at offsets 2-3 and
# at 0F, so that the two ranges, their ends and the bytes around them show.
A='00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F'
B='00 01 A2 A3 04 05 06 07 08 09 0A 0B 0C 0D 0E AF'
USAGE='; usage: tesvarn-diff [--json] [--all] [--s19 FILE] a.bin b.bin 0xOffSet\n'
HEAD="a: a.bin, 16 bytes, 0.01 KiB\nb: b.bin, 16 bytes, 0.01 KiB\n"
RANGES="Differ (CPU addresses, image offsets):\n  0x8002-0x8003  at 0x0002-0x0003  2 bytes\n    a: 02 03\n    b: A2 A3\n  0x800F  at 0x000F-0x000F  1 byte\n"
RANGES="Differ (CPU addresses, image offsets):\n  0x8002-0x8003  at 0x0002-0x0003  2 bytes\n    a: 02 03\n    b: A2 A3\n  0x800F-0x800F  at 0x000F-0x000F  1 byte\n    a: 0F\n    b: AF\n"
# rec TYPE ADDRESS DATA...: a record with its count and checksum, worked
# out here apart from the tool; s1 ADDRESS DATA...: an S1 record.
rec() {
  local type=$1 address=$2 sum byte line
  shift 2
  sum=$(($# + 3 + (0x$address >> 8) + (0x$address & 0xFF)))
  line=$(printf 'S%s%02X%s' "$type" $(($# + 3)) "$address")
  for byte in "$@"; do
    sum=$((sum + 0x$byte))
    line+=$byte
  done
  printf '%s%02X\\n' "$line" $((0xFF - (sum & 0xFF)))
}
s1() { rec 1 "$@"; }
read -ra names <<<"$(printf 'a.bin b.bin' | od -An -tx1 | tr a-f A-F)"
S0=$(rec 0 0000 "${names[@]}") # the names as data
S9='S9030000FC\n'

# --- Ranges by CPU address ----------------------------------------------------
t "two ranges, each with its addresses, offsets and both sides' bytes" \
  'a.bin b.bin 0x8000' "a.bin=$A|b.bin=$B" "$HEAD${RANGES}Differ: 2 ranges, 3 bytes.\n" 1 -
t "equal images" 'a.bin b.bin 8000' "a.bin=$A|b.bin=$A" "${HEAD//b.bin/b.bin}Equal: no byte differs.\n" 0 -
t "the offset is strict hex: 0X and lower case" 'a.bin b.bin 0Xa000' "a.bin=$A|b.bin=$B" \
  "${HEAD}${RANGES//0x80/0xA0}Differ: 2 ranges, 3 bytes.\n" 1 -
t "a difference in the first and the last byte only" 'a.bin b.bin 0' "a.bin=00 11 22|b.bin=FF 11 EE" \
  "a: a.bin, 3 bytes, 0.00 KiB\nb: b.bin, 3 bytes, 0.00 KiB\nDiffer (CPU addresses, image offsets):\n  0x0000-0x0000  at 0x0000-0x0000  1 byte\n    a: 00\n    b: FF\n  0x0002-0x0002  at 0x0002-0x0002  1 byte\n    a: 22\n    b: EE\nDiffer: 2 ranges, 2 bytes.\n" 1 -
t "the first 16 bytes of a long range, then ..." 'a.bin b.bin 0' 'a.bin=00*17|b.bin=01*17' \
  "a: a.bin, 17 bytes, 0.01 KiB\nb: b.bin, 17 bytes, 0.01 KiB\nDiffer (CPU addresses, image offsets):\n  0x0000-0x0010  at 0x0000-0x0010  17 bytes\n    a: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ...\n    b: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ...\nDiffer: 1 range, 17 bytes.\n" 1 -
t "16 bytes exactly: no ..." 'a.bin b.bin 0' 'a.bin=00*16|b.bin=01*16' \
  "a: a.bin, 16 bytes, 0.01 KiB\nb: b.bin, 16 bytes, 0.01 KiB\nDiffer (CPU addresses, image offsets):\n  0x0000-0x000F  at 0x0000-0x000F  16 bytes\n    a: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n    b: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01\nDiffer: 1 range, 16 bytes.\n" 1 -
t "--all: every byte" '--all a.bin b.bin 0' 'a.bin=00*17|b.bin=01*17' \
  "a: a.bin, 17 bytes, 0.01 KiB\nb: b.bin, 17 bytes, 0.01 KiB\nDiffer (CPU addresses, image offsets):\n  0x0000-0x0010  at 0x0000-0x0010  17 bytes\n    a: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n    b: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01\nDiffer: 1 range, 17 bytes.\n" 1 -
t "a range across the 64 KiB read block" 'a.bin b.bin 0' 'a.bin=00*65534 00 00 00 00|b.bin=00*65534 11 11 11 00' \
  "a: a.bin, 65538 bytes, 64.00 KiB\nb: b.bin, 65538 bytes, 64.00 KiB\nDiffer (CPU addresses, image offsets):\n  0xFFFE-0x10000  at 0xFFFE-0x10000  3 bytes\n    a: 00 00 00\n    b: 11 11 11\nDiffer: 1 range, 3 bytes.\n" 1 -

# --- Sizes that differ ---------------------------------------------------------
t "b longer: the range only b holds, by CPU address" 'a.bin b.bin 8000' "a.bin=$A|b.bin=$A 10 11" \
  "a: a.bin, 16 bytes, 0.01 KiB\nb: b.bin, 18 bytes, 0.01 KiB\nOnly b holds 0x8010-0x8011, image offsets 0x0010-0x0011: 2 bytes, 0.00 KiB.\nDiffer: 0 ranges, 0 bytes; the sizes differ.\n" 1 -
t "a longer, and a range besides" 'a.bin b.bin 8000' "a.bin=$A 10|b.bin=$B" \
  "a: a.bin, 17 bytes, 0.01 KiB\nb: b.bin, 16 bytes, 0.01 KiB\n${RANGES}Only a holds 0x8010-0x8010, image offsets 0x0010-0x0010: 1 byte, 0.00 KiB.\nDiffer: 2 ranges, 3 bytes; the sizes differ.\n" 1 -
t "an empty image against one byte" 'a.bin b.bin 0' "a.bin=|b.bin=AA" \
  "a: a.bin, 0 bytes, 0 KiB\nb: b.bin, 1 byte, 0.00 KiB\nOnly b holds 0x0000-0x0000, image offsets 0x0000-0x0000: 1 byte, 0.00 KiB.\nDiffer: 0 ranges, 0 bytes; the sizes differ.\n" 1 -

# --- A chip read against its image ------------------------------------------------
t "twice the size: the image against the read's last block, the first said equal" \
  'a.bin b.bin 8000' "a.bin=$A|b.bin=$A $A" \
  "a: a.bin, 16 bytes, 0.01 KiB\nb: b.bin, 32 bytes, 0.03 KiB: a chip read of 2 blocks; a is compared with block 1, at its end, b offsets 0x0010-0x001F\n  block 0, b offsets 0x0000-0x000F: equal to a\nEqual: no byte differs.\n" 0 -
t "four times, the read first: a's last block against b, the others each said" \
  'a.bin b.bin 8000' "a.bin=FF*16 $A $B $B|b.bin=$A" \
  "a: a.bin, 64 bytes, 0.06 KiB: a chip read of 4 blocks; b is compared with block 3, at its end, a offsets 0x0030-0x003F\n  block 0, a offsets 0x0000-0x000F: differs from b, first at a offset 0x0000\n  block 1, a offsets 0x0010-0x001F: equal to b\n  block 2, a offsets 0x0020-0x002F: differs from b, first at a offset 0x0022\nb: b.bin, 16 bytes, 0.01 KiB\nDiffer (CPU addresses, image offsets):\n  0x8002-0x8003  at 0x0002-0x0003  2 bytes\n    a: A2 A3\n    b: 02 03\n  0x800F-0x800F  at 0x000F-0x000F  1 byte\n    a: AF\n    b: 0F\nDiffer: 2 ranges, 3 bytes.\n" 1 -
t "three times is no chip read: the sizes differ" 'a.bin b.bin 0' "a.bin=00|b.bin=00 00 01" \
  "a: a.bin, 1 byte, 0.00 KiB\nb: b.bin, 3 bytes, 0.00 KiB\nOnly b holds 0x0001-0x0002, image offsets 0x0001-0x0002: 2 bytes, 0.00 KiB.\nDiffer: 0 ranges, 0 bytes; the sizes differ.\n" 1 -

# --- --s19: a patch that tesvarn turns a into b with --------------------------
t "--s19: S0 naming both files, S1 of b's bytes where they differ, S9" \
  '--s19 p.s19 a.bin b.bin 8000' "a.bin=$A|b.bin=$B" \
  "$HEAD${RANGES}Differ: 2 ranges, 3 bytes.\nWrote p.s19: 2 S1 records.\n" 1 \
  "p.s19=%$S0$(s1 8002 A2 A3)$(s1 800F AF)$S9"
t "--s19: 32 data bytes a record at most" \
  '--s19 p.s19 a.bin b.bin FFC0' 'a.bin=00*64|b.bin=01*33 00*31' \
  "a: a.bin, 64 bytes, 0.06 KiB\nb: b.bin, 64 bytes, 0.06 KiB\nDiffer (CPU addresses, image offsets):\n  0xFFC0-0xFFE0  at 0x0000-0x0020  33 bytes\n    a: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ...\n    b: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ...\nDiffer: 1 range, 33 bytes.\nWrote p.s19: 2 S1 records.\n" 1 \
  "p.s19=%$S0$(read -ra ones <<<"$(printf '01 %.0s' {1..32})"; s1 FFC0 "${ones[@]}")$(s1 FFE0 01)$S9"
t "--s19 of a longer b: its extra bytes too" \
  '--s19 p.s19 a.bin b.bin 8000' "a.bin=$A|b.bin=$A 10 11" \
  "a: a.bin, 16 bytes, 0.01 KiB\nb: b.bin, 18 bytes, 0.01 KiB\nOnly b holds 0x8010-0x8011, image offsets 0x0010-0x0011: 2 bytes, 0.00 KiB.\nDiffer: 0 ranges, 0 bytes; the sizes differ.\nWrote p.s19: 1 S1 record.\n" 1 \
  "p.s19=%$S0$(s1 8010 10 11)$S9"
t "--s19 of equal images: a patch of no record" \
  '--s19 p.s19 a.bin b.bin 8000' "a.bin=$A|b.bin=$A" "${HEAD}Equal: no byte differs.\nWrote p.s19: 0 S1 records.\n" 0 \
  "p.s19=%$S0$S9"
t "--s19: a difference past 0xFFFF is named, no file written" \
  '--s19 p.s19 a.bin b.bin FFF0' "a.bin=$A 00|b.bin=$A 01" \
  "a: a.bin, 17 bytes, 0.01 KiB\nb: b.bin, 17 bytes, 0.01 KiB\nDiffer (CPU addresses, image offsets):\n  0x10000-0x10000  at 0x0010-0x0010  1 byte\n    a: 00\n    b: 01\nDiffer: 1 range, 1 byte.\nrefused: --s19 p.s19: the difference at 0x10000 (image offset 0x0010) lies past 0xFFFF, where no S1 record reaches; nothing written\n" 2 -
t "--s19: the same past 0xFFFF with equal bytes there is written" \
  '--s19 p.s19 a.bin b.bin FFF0' "a.bin=$A 00|b.bin=$B 00" \
  "a: a.bin, 17 bytes, 0.01 KiB\nb: b.bin, 17 bytes, 0.01 KiB\n${RANGES//0x800/0xFFF}Differ: 2 ranges, 3 bytes.\nWrote p.s19: 2 S1 records.\n" 1 \
  "p.s19=%$S0$(s1 FFF2 A2 A3)$(s1 FFFF AF)$S9"
t "--s19 of a shorter b: refused" '--s19 p.s19 a.bin b.bin 0' "a.bin=$A|b.bin=00" \
  "refused: --s19 p.s19: b.bin is shorter than a.bin, and tesvarn never makes an image shorter; nothing written\n" 2 -
t "--s19 of a chip read: refused" '--s19 p.s19 a.bin b.bin 0' "a.bin=$A|b.bin=$A $A" \
  "refused: --s19 p.s19: b.bin is a chip read of 2 blocks of a.bin's size, not an image that a patch makes; nothing written\n" 2 -
t "--s19 never over a file that is there" '--s19 p.s19 a.bin b.bin 0' "a.bin=$A|b.bin=$B|p.s19=AA" \
  "refused: --s19 p.s19 is there already; the file written is always a new one\n" 2 -
t "--s19 never over an input" '--s19 b.bin a.bin b.bin 0' "a.bin=$A|b.bin=$B" \
  "refused: --s19 b.bin is there already; the file written is always a new one\n" 2 -

# --- JSON ----------------------------------------------------------------------
t "--json: sizes, ranges with both sides' bytes, totals" '--json a.bin b.bin 8000' "a.bin=$A|b.bin=$B" \
  '{"a":{"name":"a.bin","size":16},"b":{"name":"b.bin","size":16},"offset":32768,"blocks":null,"ranges":[{"first":32770,"last":32771,"offset":2,"count":2,"a":"0203","b":"A2A3","cut":false},{"first":32783,"last":32783,"offset":15,"count":1,"a":"0F","b":"AF","cut":false}],"only":null,"ranges_count":2,"bytes":3,"sizes_differ":false,"equal":false,"s19":null}\n' 1 -
t "--json: a chip read's blocks" '--json a.bin b.bin 0' "a.bin=$A|b.bin=$B $A" \
  '{"a":{"name":"a.bin","size":16},"b":{"name":"b.bin","size":32},"offset":0,"blocks":{"in":"b","count":2,"compared":1,"others":[{"block":0,"equal":false,"first":2}]},"ranges":[],"only":null,"ranges_count":0,"bytes":0,"sizes_differ":false,"equal":true,"s19":null}\n' 0 -
t "--json: a refusal as an object" '--json a.bin b.bin 0x' "a.bin=$A|b.bin=$B" \
  "{\"error\":\"'0x' is not an offset: hex digits with an optional 0x, at most 0xFFFFFFFF\"}\n" 2 -
posix_only "wine hands the arguments over in a Windows code page"
t "--json: a file name's byte that is not UTF-8 as \\udcHH" "--json \$'\\xff.bin' b.bin 0" "b.bin=$B" \
  '{"error":"cannot open \\udcff.bin: No such file or directory"}\n' 2 -

# --- Command line -------------------------------------------------------------
# shellcheck disable=SC2016 # a dollar sign as the user types it
for off in 0x 8000h '$8000' '-8000' ' 8000' 100000000 ''; do
  t "the offset '$off' is refused: strict hex up to 32 bits" "a.bin b.bin '$off'" "a.bin=$A|b.bin=$B" \
    "'$off' is not an offset: hex digits with an optional 0x, at most 0xFFFFFFFF\n" 2 -
done
t "the offset FFFFFFFF is the largest" 'a.bin b.bin FFFFFFFF' 'a.bin=00|b.bin=00' \
  "a: a.bin, 1 byte, 0.00 KiB\nb: b.bin, 1 byte, 0.00 KiB\nEqual: no byte differs.\n" 0 -
t "no arguments" '' - "missing a.bin$USAGE" 2 -
t "no offset" 'a.bin b.bin' "a.bin=$A|b.bin=$B" "missing 0xOffSet$USAGE" 2 -
t "an argument too many" 'a.bin b.bin 0 c' "a.bin=$A|b.bin=$B" "too many arguments, from 'c'$USAGE" 2 -
t "an unknown option" '--s18 p a.bin b.bin 0' "a.bin=$A|b.bin=$B" "unknown option '--s18'$USAGE" 2 -
t "--s19 without its file" '--s19' - "--s19 takes a file's name$USAGE" 2 -

# --- The system at the edges ------------------------------------------------
t "an image that is not there" 'a.bin b.bin 0' "a.bin=$A" "cannot open b.bin: No such file or directory\n" 2 -
posix_only "wine hands the arguments over in a Windows code page"
t "LF, ESC and 0x9B of a name as \\xHH, on one line" "a.bin \$'a\\nb\\x1b[2J\\x9b.bin' 0" "a.bin=$A" \
  'cannot open a\\x0Ab\\x1B[2J\\x9B.bin: No such file or directory\n' 2 -
posix_only "wine hands the arguments over in a Windows code page"
before "cp a.bin \$'a\\nb\\x1b[2J\\x9b.bin'"
t "a report line shows the name as \\xHH" "a.bin \$'a\\nb\\x1b[2J\\x9b.bin' 0" "a.bin=$A" \
  'a: a.bin, 16 bytes, 0.01 KiB\nb: a\\x0Ab\\x1B[2J\\x9B.bin, 16 bytes, 0.01 KiB\nEqual: no byte differs.\n' 0 -
t "a folder is no image: the side is named by its role" '. b.bin 0' "b.bin=$B" \
  "refused: . is a folder; the first file compared must be a regular file\n" 2 -
posix_only "FIFOs are POSIX"
before 'mkfifo b.fifo'
t "a FIFO is refused unopened" 'a.bin b.fifo 0' "a.bin=$A" \
  "refused: b.fifo is a FIFO or pipe; the second file compared must be a regular file\n" 2 -
posix_only "the shell's descriptors are POSIX"
streams '>>b.bin'
t "standard output on an image: refused with nothing printed" 'a.bin b.bin 0' "a.bin=$A|b.bin=$B" '' 2 -
posix_only "the shell's descriptors are POSIX"
streams '>&-'
t "standard output closed: the patch is written all the same" \
  '--s19 p.s19 a.bin b.bin 8000' "a.bin=$A|b.bin=$B" '' 1 "p.s19=%$S0$(s1 8002 A2 A3)$(s1 800F AF)$S9"
