# shellcheck shell=bash
# The end-to-end cases of tesvarn-sum, run by tests/sum_e2e.sh: one row each
# (see there).
#
# The fixture: 16 bytes, at offset 0x8000 the addresses 8000-800F. The word
# at 8000 is 00 00; the byte at 8000 + K (K from 2) is 0x11 * (K - 1):
#   8000 00  8001 00  8002 11  8003 22  8004 33  8005 44  8006 55  8007 66
#   8008 77  8009 88  800A 99  800B AA  800C BB  800D CC  800E DD  800F EE
# so the bytes 8002-800F sum to 0x11 * (1 + ... + 14) = 17 * 105 = 0x06F9.
IMG='00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE'
TAIL='11 22 33 44 55 66 77 88 99 AA BB CC DD EE' # the image after its word
USAGE='; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin\n'
FORM='sum=A-B[,sum=A-B...][,skip=A-B...],at=ADDR[,le][,neg]'

# The check's line: stored AT POSITION computed right|wrong.
check() { printf 'Stored 0x%s at 0x%s (image offset 0x%s), computed 0x%s: the sum is %s.\\n' "$@"; }
# Where the fixture lies outside: the image's addresses, for refusals.
HOLDS='the image, which holds 0x8000-0x800F at offset 0x8000\n'

# --- Each form of a layout, the sums worked out above -------------------------
t "one range, the word before it, high byte first: wrong" \
  'sum=8002-800F,at=8000 0x8000 img.bin' "$IMG" "$(check 0000 8000 0000 06F9 wrong)" 1 =
t "the same image fixed reads right" \
  'sum=8002-800F,at=8000 0x8000 img.bin' "06 F9 $TAIL" "$(check 06F9 8000 0000 06F9 right)" 0 =
t "--fix writes the two bytes of the word, high byte first, and nothing else" \
  '--fix sum=8002-800F,at=8000 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 06F9 wrong)Fixed: the word at 0x8000 was 0x0000, is now 0x06F9.\n" 0 \
  "06 F9 $TAIL"
t "a fix that changes nothing says so and writes nothing" \
  '--fix sum=8002-800F,at=8000 0x8000 img.bin' "06 F9 $TAIL" \
  "$(check 06F9 8000 0000 06F9 right)Nothing to fix: the word at 0x8000 is 0x06F9 already; nothing written.\n" \
  0 =
t "the word inside the range: its own two bytes are not summed" \
  'sum=8000-800F,at=8000 0x8000 img.bin' "$IMG" "$(check 0000 8000 0000 06F9 wrong)" 1 =
t "le: stored low byte first" \
  '--fix sum=8002-800F,at=8000,le 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 06F9 wrong)Fixed: the word at 0x8000 was 0x0000, is now 0x06F9.\n" 0 \
  "F9 06 $TAIL"
t "le reads the stored word low byte first: 06 F9 is 0xF906" \
  'sum=8002-800F,at=8000,le 0x8000 img.bin' "06 F9 $TAIL" "$(check F906 8000 0000 06F9 wrong)" 1 =
t "neg: 0x10000 - 0x06F9 = 0xF907 is stored" \
  '--fix sum=8002-800F,at=8000,neg 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 F907 wrong)Fixed: the word at 0x8000 was 0x0000, is now 0xF907.\n" 0 \
  "F9 07 $TAIL"
t "neg and le, in any order of the keys" \
  '--fix neg,le,at=8000,sum=8002-800F 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 F907 wrong)Fixed: the word at 0x8000 was 0x0000, is now 0xF907.\n" 0 \
  "07 F9 $TAIL"
t "several ranges: 11 22 33 and 99 AA, 0x66 + 0x143 = 0x01A9" \
  'sum=8002-8004,sum=800A-800B,at=8000 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 01A9 wrong)" 1 =
t "a skip: 44 55 66 (0xFF) left out, 0x06F9 - 0xFF = 0x05FA" \
  'sum=8002-800F,skip=8005-8007,at=8000 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 05FA wrong)" 1 =
t "skips that overlap each other and the word: 8000-8004 left out, 0x06F9 - 0x66" \
  'sum=8000-800F,skip=8001-8003,skip=8003-8004,at=8000 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 0693 wrong)" 1 =
t "a range of one byte, A-A: 0x44" \
  'sum=8005-8005,at=8000 0x8000 img.bin' "$IMG" "$(check 0000 8000 0000 0044 wrong)" 1 =
t "the word in the last two bytes: DD EE; 8000-800D sum to 17 * 78 = 0x052E" \
  'sum=8000-800D,at=800E 0x8000 img.bin' "$IMG" "$(check DDEE 800E 000E 052E wrong)" 1 =
t "a range that ends at 0xFFFF" \
  'sum=FFF2-FFFF,at=FFF0 0xFFF0 img.bin' "$IMG" "$(check 0000 FFF0 0000 06F9 wrong)" 1 =
t "addresses past 0xFFFF in a banked image: 8..15 sum to 17 * 84 = 0x0594" \
  'sum=10000-10007,at=FFF8 FFF8 img.bin' "$IMG" "$(check 0000 FFF8 0000 0594 wrong)" 1 =
t "numbers with 0x and 0X, digits in either case, leading zeros" \
  'sum=0x8002-0X800f,at=0x00008000 8000 img.bin' "$IMG" "$(check 0000 8000 0000 06F9 wrong)" 1 =
t "the sum is taken mod 0x10000: 0x102 bytes of FF sum to 0x100FE" \
  'sum=2-103,at=0 0 img.bin' 'FF*260' "$(check FFFF 0000 0000 00FE wrong)" 1 =
t "a sum of nothing: every byte of the range skipped, 0x0000 stored is right" \
  'sum=8002-8005,skip=8002-8005,at=8000 8000 img.bin' "$IMG" "$(check 0000 8000 0000 0000 right)" 0 =
t "neg of a sum of 0 is 0" \
  'sum=8002-8005,skip=8002-8005,at=8000,neg 8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 0000 right)" 0 =

# --- The offset, read as tesvarn reads it ----------------------------------------
t "an offset without hex digits reads as 0" \
  'sum=2-F,at=0 zz img.bin' "$IMG" "$(check 0000 0000 0000 06F9 wrong)" 1 =
t "an offset is read up to its first other character: 80O0 is 0x80" \
  'sum=82-8F,at=80 80O0 img.bin' "$IMG" "$(check 0000 0080 0000 06F9 wrong)" 1 =
t "a negative offset keeps its 32-bit pattern: -10 is 0xFFFFFFF0" \
  'sum=FFFFFFF2-FFFFFFFF,at=FFFFFFF0 -10 img.bin' "$IMG" \
  "$(check 0000 FFFFFFF0 0000 06F9 wrong)" 1 =
t "-- ends the options" \
  '--fix -- sum=FFFFFFF2-FFFFFFFF,at=FFFFFFF0 -10 img.bin' "$IMG" \
  "$(check 0000 FFFFFFF0 0000 06F9 wrong)Fixed: the word at 0xFFFFFFF0 was 0x0000, is now 0x06F9.\n" 0 \
  "06 F9 $TAIL"

# --- JSON ------------------------------------------------------------------
t "--json: the check as one object" \
  '--json sum=8002-800F,at=8000 0x8000 img.bin' "$IMG" \
  '{"layout":"sum=8002-800F,at=8000","offset":32768,"at":32768,"position":0,"sum":1785,"stored":0,"computed":1785,"agree":false}\n' \
  1 =
t "--json --fix: the word before and after" \
  '--json --fix sum=8002-800F,at=8000,neg 0x8000 img.bin' "$IMG" \
  '{"layout":"sum=8002-800F,at=8000,neg","offset":32768,"at":32768,"position":0,"sum":1785,"stored":0,"computed":63751,"agree":false,"before":0,"after":63751,"written":true}\n' \
  0 "F9 07 $TAIL"
t "--json --fix with nothing to fix: nothing written" \
  '--fix --json sum=8002-800F,at=8000 0x8000 img.bin' "06 F9 $TAIL" \
  '{"layout":"sum=8002-800F,at=8000","offset":32768,"at":32768,"position":0,"sum":1785,"stored":1785,"computed":1785,"agree":true,"before":1785,"after":1785,"written":false}\n' \
  0 =
Q='\\"' # a quote within a JSON string
t "--json: a refusal as an object, the layout's text quoted" \
  "--json 'sum=8002-800F,at=\"8000\"' 0x8000 img.bin" "$IMG" \
  "{\"error\":\"layout: 'at=${Q}8000${Q}': '${Q}8000${Q}' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\"}\n" \
  2 =
before 'export LC_ALL=C.UTF-8'
t "--json: a file name in UTF-8 stays as it is" \
  '--json sum=0-1,at=2 0 прошивка.bin' - \
  '{"error":"cannot open прошивка.bin: No such file or directory"}\n' 2 -
posix_only "wine hands the arguments over in a Windows code page"
t "--json: a byte not of UTF-8 as \\udcHH, not merged with the character U+00FF" \
  "--json sum=0-1,at=2 0 \$'\\xffimg.bin'" "$IMG" \
  '{"error":"cannot open \\udcffimg.bin: No such file or directory"}\n' 2 =
posix_only "wine hands the arguments over in a Windows code page"
t "--json: a bad byte between UTF-8 characters, each kept" \
  "--json sum=0-1,at=2 0 \$'\\xc3\\xbf\\xff\\xc3\\xbf.bin'" "$IMG" \
  '{"error":"cannot open \xc3\xbf\\udcff\xc3\xbf.bin: No such file or directory"}\n' 2 =

# --- Wrong layouts: one line naming the wrong part, status 2 ----------------
t "an empty layout" \
  '"" 8000 img.bin' "$IMG" "layout: empty; write it $FORM\n" 2 =
t "an unknown key" \
  'sum=8002-800F,at=8000,crc 8000 img.bin' "$IMG" \
  "layout: 'crc': unknown key 'crc'; the keys are sum, skip, at, le and neg\n" 2 =
t "keys are lower case" \
  'SUM=8002-800F,at=8000 8000 img.bin' "$IMG" \
  "layout: 'SUM=8002-800F': unknown key 'SUM'; the keys are sum, skip, at, le and neg\n" 2 =
t "no sum" \
  'skip=8002-800F,at=8000 8000 img.bin' "$IMG" "layout: no sum=A-B range; write it $FORM\n" 2 =
t "no at" \
  'sum=8002-800F 8000 img.bin' "$IMG" "layout: no at=ADDR for the word; write it $FORM\n" 2 =
t "at given twice" \
  'sum=8002-800F,at=8000,at=8000 8000 img.bin' "$IMG" \
  "layout: 'at=8000': given twice; at, le and neg are given at most once\n" 2 =
t "le given twice" \
  'le,sum=8002-800F,at=8000,le 8000 img.bin' "$IMG" \
  "layout: 'le': given twice; at, le and neg are given at most once\n" 2 =
t "neg takes no value" \
  'sum=8002-800F,at=8000,neg=1 8000 img.bin' "$IMG" "layout: 'neg=1': neg takes no value\n" 2 =
t "at without its address" \
  'sum=8002-800F,at 8000 img.bin' "$IMG" "layout: 'at': write it at=ADDR\n" 2 =
t "a range that ends before it starts" \
  'sum=800F-8002,at=8000 8000 img.bin' "$IMG" "layout: 'sum=800F-8002': the range ends before it starts\n" 2 =
t "a range of one number" \
  'sum=8002,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=8002': a range is written A-B, its first and last address\n" 2 =
t "sum ranges that overlap, by one byte" \
  'sum=8002-8008,sum=8008-800F,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=8008-800F': overlaps 'sum=8002-8008'\n" 2 =
t "numbers are strict: no blank" \
  "'sum=8002-800F,at= 8000' 8000 img.bin" "$IMG" \
  "layout: 'at= 8000': ' 8000' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" 2 =
t "numbers are strict: no sign, no \$ prefix, no trailing letter" \
  'sum=8002-800Fh,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=8002-800Fh': '800Fh' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" 2 =
t "0x alone is no number" \
  'sum=0x-800F,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=0x-800F': '0x' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" 2 =
t "a number above 32 bits" \
  'sum=8002-100000000,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=8002-100000000': '100000000' is above 0xFFFFFFFF\n" 2 =
t "an empty part: a comma at the end" \
  'sum=8002-800F,at=8000, 8000 img.bin' "$IMG" \
  "layout: part 3 is empty (two commas, or a comma at an end)\n" 2 =
t "bytes that are not printable ASCII are shown as \\xHH" \
  "\$'sum=8002-800F,at=\\x1b8000' 8000 img.bin" "$IMG" \
  "layout: 'at=\\\\x1B8000': '\\\\x1B8000' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" \
  2 =

# --- Layouts that do not fit the image -------------------------------------
t "an image smaller than the layout" \
  'sum=8002-801F,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=8002-801F': 0x8010-0x801F lie outside $HOLDS" 2 =
t "a range below the offset" \
  'sum=7FF0-800F,at=8000 8000 img.bin' "$IMG" "layout: 'sum=7FF0-800F': 0x7FF0-0x7FFF lie outside $HOLDS" 2 =
t "the word's second byte past the image's end" \
  'sum=8000-800D,at=800F 8000 img.bin' "$IMG" "layout: 'at=800F': 0x8010 lies outside $HOLDS" 2 =
t "a skip outside the image" \
  'sum=8002-800F,skip=8010-8010,at=8000 8000 img.bin' "$IMG" \
  "layout: 'skip=8010-8010': 0x8010 lies outside $HOLDS" 2 =
t "the first part outside, as written, is named" \
  'at=9000,sum=8002-9000 8000 img.bin' "$IMG" "layout: 'at=9000': 0x9000-0x9001 lie outside $HOLDS" 2 =
t "an empty image holds no address" \
  'sum=8002-800F,at=8000 8000 img.bin' '' \
  "layout: 'sum=8002-800F': 0x8002-0x800F lie outside the image, which is empty\n" 2 =

# --- Command line -------------------------------------------------------------
t "no arguments" '' - "missing LAYOUT$USAGE" 2 -
t "no offset" 'sum=0-1,at=2' - "missing 0xOffSet$USAGE" 2 -
t "no image" 'sum=0-1,at=2 0' - "missing image.bin$USAGE" 2 -
t "an argument too many" 'sum=0-1,at=2 0 img.bin more' "$IMG" "too many arguments, from 'more'$USAGE" 2 =
t "options come first: --fix after the image is an argument too many" \
  'sum=8002-800F,at=8000 8000 img.bin --fix' "$IMG" "too many arguments, from '--fix'$USAGE" 2 =
t "an unknown option" \
  '--fixx sum=8002-800F,at=8000 8000 img.bin' "$IMG" "unknown option '--fixx'$USAGE" 2 =
t "an image that does not exist is not created" \
  '--fix sum=0-1,at=2 0 img.bin' - "cannot open img.bin: No such file or directory\n" 2 -
t "a folder is no image" \
  'sum=0-1,at=2 0 .' - "refused: . is a folder; the image must be a regular file\n" 2 -

# --- The system at the edges ------------------------------------------------
posix_only "FIFOs are POSIX"
before 'mkfifo img.fifo'
t "a FIFO as the image is refused at once, not waited on" \
  'sum=0-1,at=2 0 img.fifo' - "refused: img.fifo is a FIFO or pipe; the image must be a regular file\n" 2 -
posix_only "FIFOs are POSIX"
before 'mkfifo img.fifo'
t "--fix on a FIFO is refused at once, not waited on" \
  '--fix sum=0-1,at=2 0 img.fifo' - "refused: img.fifo is a FIFO or pipe; the image must be a regular file\n" 2 -
posix_only "pipes named /dev/stdin are POSIX"
streams '< <(printf "\\0\\0\\0\\0")'
t "a pipe as the image, named /dev/stdin" \
  'sum=0-1,at=2 0 /dev/stdin' - "refused: /dev/stdin is a FIFO or pipe; the image must be a regular file\n" 2 -
posix_only "/dev/full is a POSIX device"
t "a device as the image is refused, not written" \
  '--fix sum=0-1,at=2 0 /dev/full' - "refused: /dev/full is a character device; the image must be a regular file\n" 2 -
posix_only "descriptors are POSIX"
streams '1<>img.bin'
t "standard output on the image: nothing printed, status 2, the image unchanged" \
  'sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 2 =
posix_only "descriptors are POSIX"
streams '1<>img.bin'
t "standard output on the image with --fix: nothing printed, nothing written" \
  '--fix sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 2 =
posix_only "descriptors are POSIX"
streams '>>img.bin'
t "standard output appending to the image, named /dev/stdout, with --fix" \
  '--fix sum=8002-800F,at=8000 8000 /dev/stdout' "$IMG" '' 2 =
posix_only "descriptors are POSIX"
streams '1<>img.bin'
t "standard output on the image, the arguments wrong: still nothing printed" \
  '--bad sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 2 =
posix_only "descriptors are POSIX"
streams '1<img.bin'
t "standard output open on the image for reading only: no reason to refuse; the report lost, 2" \
  'sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 2 =
posix_only "descriptors are POSIX"
streams '<&- >&-'
t "closed standard input and output: the text stays out of the image, the fix in it" \
  '--fix sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 0 "06 F9 $TAIL"
posix_only "descriptors are POSIX"
streams '<&- >&- 2>&-'
t "all three standard streams closed, a check" \
  'sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 1 =
posix_only "descriptors are POSIX"
streams '<&-'
t "a closed standard input named as the image cannot be opened" \
  'sum=0-1,at=2 0 /dev/stdin' - "cannot open /dev/stdin: it names a standard stream that was closed\n" 2 -
posix_only "/dev/full is a POSIX device"
streams '>/dev/full'
t "standard output that cannot be written: the word is fixed, the report lost, status 2" \
  '--fix sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 2 "06 F9 $TAIL"
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "an image past a file-size limit: the word cannot be written, reported, status 1" \
  '--fix sum=0-BFFF,at=C000 0 img.bin' '01 00*65535' \
  "$(check 0000 C000 C000 0001 wrong)Not fixed: cannot write img.bin: File too large; the word is still 0x0000.\n" \
  1 =
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "--json --fix, the word not written: written false, and the reason" \
  '--json --fix sum=0-BFFF,at=C000 0 img.bin' '01 00*65535' \
  '{"layout":"sum=0-BFFF,at=C000","offset":0,"at":49152,"position":49152,"sum":1,"stored":0,"computed":1,"agree":false,"before":0,"after":0,"written":false,"error":"cannot write img.bin: File too large"}\n' \
  1 =
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "an image past a file-size limit, read only: a check as usual" \
  'sum=0-BFFF,at=C000 0 img.bin' '01 00*65535' "$(check 0000 C000 C000 0001 wrong)" 1 =
posix_only "the write bits bind only a user other than root"
# shellcheck disable=SC2016 # run in the row's folder
before 'chmod a-w img.bin && [[ $(id -u) != 0 ]] || exit 77'
t "a read-only image: --fix reports the word not written, status 1" \
  '--fix sum=8002-800F,at=8000 8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 06F9 wrong)Not fixed: cannot open img.bin for writing: Permission denied; the word is still 0x0000.\n" \
  1 =
posix_only "descriptors are POSIX"
streams '>>img.bin'
t "the offset left out, standard output appending to the image: the refusal not printed" \
  'sum=0-1,at=2 img.bin' "$IMG" '' 2 =
posix_only "descriptors are POSIX"
streams '1<>img.bin'
t "an argument too many, standard output on the image: the refusal not printed" \
  'sum=0-1,at=2 0 more img.bin' "$IMG" '' 2 =
posix_only "/dev/full is a POSIX device"
streams '>/dev/full'
t "a check whose report cannot be written: status 2, not 1" \
  'sum=8002-800F,at=8000 8000 img.bin' "$IMG" '' 2 =

# --- Layouts and arguments at their edges ----------------------------------------
# SKIPS32: the one byte 8003 (0x22) skipped 32 times, as many skips as a
# layout holds: 0x06F9 - 0x22 = 0x06D7.
SKIPS32=$(printf ',skip=8003-8003%.0s' {1..32})
t "32 skip ranges are taken, each counted once" \
  "sum=8002-800F${SKIPS32},at=8000 8000 img.bin" "$IMG" "$(check 0000 8000 0000 06D7 wrong)" 1 =
t "33 skip ranges are one too many" \
  "sum=8002-800F${SKIPS32},skip=8004-8004,at=8000 8000 img.bin" "$IMG" \
  "layout: 'skip=8004-8004': more than 32 skip ranges\n" 2 =
t "sum ranges that overlap by one byte, the later one first" \
  'sum=8008-800F,sum=8002-8008,at=8000 8000 img.bin' "$IMG" \
  "layout: 'sum=8002-8008': overlaps 'sum=8008-800F'\n" 2 =
t "an x after another digit than 0 is no prefix" \
  'sum=8002-800F,at=1x8000 8000 img.bin' "$IMG" \
  "layout: 'at=1x8000': '1x8000' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" 2 =
t "nine digits above 0xFFFFFFFF, however the first eight read" \
  'sum=0-FFFFFFFF0,at=8000 8000 img.bin' "$IMG" "layout: 'sum=0-FFFFFFFF0': 'FFFFFFFF0' is above 0xFFFFFFFF\n" 2 =
t "DEL is no printable ASCII: shown as \\x7F" \
  "\$'sum=8002-800F,at=\\x7f8000' 8000 img.bin" "$IMG" \
  "layout: 'at=\\\\x7F8000': '\\\\x7F8000' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" \
  2 =
t "a 1-byte image holds its one address, not the word's second byte" \
  'sum=8000-8000,at=8000 8000 img.bin' 55 \
  "layout: 'at=8000': 0x8001 lies outside the image, which holds 0x8000-0x8000 at offset 0x8000\n" 2 =
t "a 1-byte image: a range that ends on its address names only the byte below it" \
  'sum=7FFF-8000,at=8000 8000 img.bin' 55 \
  "layout: 'sum=7FFF-8000': 0x7FFF lies outside the image, which holds 0x8000-0x8000 at offset 0x8000\n" 2 =
t "- alone is a layout, not an option" \
  '- 8000 img.bin' "$IMG" "layout: '-': unknown key '-'; the keys are sum, skip, at, le and neg\n" 2 =
t "-x is an option, unknown" \
  '-x 8000 img.bin' "$IMG" "unknown option '-x'$USAGE" 2 =

# --- --all-copies: the image as copies of the window from the offset ----------
# At offset FFF0 the window is 16 bytes: the fixture twice is two copies,
# their words at image offsets 0x0000 and 0x0010.
L16='sum=FFF2-FFFF,at=FFF0'
t "--all-copies: each copy checked at its own offset, one line each; one wrong is status 1" \
  "--all-copies $L16 0xFFF0 img.bin" "06 F9 $TAIL $IMG" \
  "$(check 06F9 FFF0 0000 06F9 right)$(check 0000 FFF0 0010 06F9 wrong)" 1 =
t "--all-copies --fix: the wrong copy's word written, the right one left as it is" \
  "--fix --all-copies $L16 0xFFF0 img.bin" "06 F9 $TAIL $IMG" \
  "$(check 06F9 FFF0 0000 06F9 right)Nothing to fix: the word at 0xFFF0 is 0x06F9 already; nothing written.\n$(check 0000 FFF0 0010 06F9 wrong)Fixed: the word at 0xFFF0 was 0x0000, is now 0x06F9.\n" \
  0 "06 F9 $TAIL 06 F9 $TAIL"
t "--all-copies --json: one object per copy, each with the offset that puts its window there" \
  "--json --all-copies $L16 0xFFF0 img.bin" "06 F9 $TAIL $IMG" \
  '{"layout":"sum=FFF2-FFFF,at=FFF0","offset":65520,"at":65520,"position":0,"sum":1785,"stored":1785,"computed":1785,"agree":true}\n{"layout":"sum=FFF2-FFFF,at=FFF0","offset":65504,"at":65520,"position":16,"sum":1785,"stored":0,"computed":1785,"agree":false}\n' \
  1 =
t "--all-copies on an image that is no whole number of windows: refused, nothing written" \
  "--fix --all-copies $L16 0xFFF0 img.bin" "$IMG 00*8" \
  'refused: img.bin is 24 bytes, not 1 to 16 copies of the 16 bytes from the offset to 0xFFFF\n' 2 =
