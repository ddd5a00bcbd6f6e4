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
FORM='sum=A-B[,sum=A-B...][,skip=A-B...]{,at=ADDR|,target=X,fix=ADDR}[,bits=8|16][,words][,le][,neg|,not]'
KEYS='the keys are sum, skip, at, target, fix, bits, words, le, neg and not'
ONCE='given twice; keys other than sum and skip are given at most once'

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

# --- bits=8, not and words, on the same fixture -------------------------------
# The result's lines: a fix's, and a target's check (sum, target, right|wrong).
fixed() { printf 'Fixed: the %s at 0x%s was 0x%s, is now 0x%s.\\n' "$@"; }
aim() { printf 'Sum 0x%s, target 0x%s%s: the sum is %s.\\n' "$@"; }
t "bits=8: 0x06F9 mod 0x100 is 0xF9, written as one byte, the next left as it is" \
  '--fix sum=8002-800F,at=8000,bits=8 0x8000 img.bin' "$IMG" \
  "$(check 00 8000 0000 F9 wrong)$(fixed byte 8000 00 F9)" 0 "F9 00 $TAIL"
t "bits=8 with its byte the image's last: 8000-800E sum to 0x060B" \
  'sum=8000-800E,at=800F,bits=8 0x8000 img.bin' "$IMG" "$(check EE 800F 000F 0B wrong)" 1 =
t "bits=8: a byte at the last address, FFFFFFFF, where no word fits" \
  'sum=FFFFFFF0-FFFFFFFE,at=FFFFFFFF,bits=8 -10 img.bin' "$IMG" "$(check EE FFFFFFFF 000F 0B wrong)" 1 =
t "bits=8,neg: 0x100 - 0xF9 = 0x07" \
  '--fix sum=8002-800F,at=8000,bits=8,neg 0x8000 img.bin' "$IMG" \
  "$(check 00 8000 0000 07 wrong)$(fixed byte 8000 00 07)" 0 "07 00 $TAIL"
t "bits=8,not: 0xFF - 0xF9 = 0x06" \
  'sum=8002-800F,at=8000,bits=8,not 0x8000 img.bin' "06 00 $TAIL" "$(check 06 8000 0000 06 right)" 0 =
t "not: 0xFFFF - 0x06F9 = 0xF906, one less than neg" \
  '--fix sum=8002-800F,at=8000,not 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 F906 wrong)$(fixed word 8000 0000 F906)" 0 "F9 06 $TAIL"
t "bits=16 is the default, written out" \
  'sum=8002-800F,at=8000,bits=16 0x8000 img.bin' "06 F9 $TAIL" "$(check 06F9 8000 0000 06F9 right)" 0 =
t "words: 1122 + 3344 + ... + DDEE = 0x344B8, mod 0x10000 0x44B8" \
  '--fix sum=8002-800F,at=8000,words 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 44B8 wrong)$(fixed word 8000 0000 44B8)" 0 "44 B8 $TAIL"
t "words,le: 2211 + 4433 + ... + EEDD = 0x3BB41, stored low byte first" \
  '--fix sum=8002-800F,at=8000,words,le 0x8000 img.bin' "$IMG" \
  "$(check 0000 8000 0000 BB41 wrong)$(fixed word 8000 0000 BB41)" 0 "41 BB $TAIL"
t "words,neg: 0x10000 - 0x44B8 = 0xBB48" \
  'sum=8002-800F,at=8000,words,neg 0x8000 img.bin' "BB 48 $TAIL" "$(check BB48 8000 0000 BB48 right)" 0 =
t "words at an odd offset: words start at even addresses, not at even positions" \
  'sum=8002-800F,at=8000,words 0x7FFF img.bin' "00 00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE" \
  "$(check 0000 8000 0001 44B8 wrong)" 1 =

# --- target and fix: the correction summed, the sum brought to the target ------
t "bits=8,target=01: 0xF9 + 0x08 through the byte at 8000 comes to 0x101, mod 0x100 0x01" \
  '--fix sum=8000-800F,bits=8,target=01,fix=8000 0x8000 img.bin' "$IMG" \
  "$(aim F9 01 '' wrong)$(fixed byte 8000 00 08)" 0 "08 00 $TAIL"
t "a target met: nothing to fix, nothing written" \
  '--fix sum=8000-800F,bits=8,target=01,fix=8000 0x8000 img.bin' "08 00 $TAIL" \
  "$(aim 01 01 '' right)Nothing to fix: the byte at 0x8000 is 0x08 already; nothing written.\n" 0 =
t "target=@8005: the image's 0x44; the rest less the old 0xBB at 800C is 0x3E, so 0x06" \
  '--fix sum=8000-800F,bits=8,target=@8005,fix=800C 0x8000 img.bin' "$IMG" \
  "$(aim F9 44 ' at 0x8005 (image offset 0x0005)' wrong)$(fixed byte 800C BB 06)" 0 \
  '00 00 11 22 33 44 55 66 77 88 99 AA 06 CC DD EE'
t "a target outside the ranges is read, not summed: 0x06F9 - 0x11 + 0x22 stays one byte short" \
  'sum=8003-800F,target=@8000,fix=8004 0x8000 img.bin' "06 E8 $TAIL" \
  "$(aim 06E8 06E8 ' at 0x8000 (image offset 0x0000)' right)" 0 =
t "16-bit sum of bytes through a word: 0x0107 needed, FF at 8001, 08 at 8000" \
  '--fix sum=8000-800F,target=0800,fix=8000 0x8000 img.bin' "$IMG" \
  "$(aim 06F9 0800 '' wrong)$(fixed word 8000 0000 08FF)" 0 "08 FF $TAIL"
t "a need below 0xFF goes to the byte at fix + 1 alone; le reads the word 00 07 as 0x0700" \
  '--fix sum=8000-800F,target=0700,fix=8000,le 0x8000 img.bin' "$IMG" \
  "$(aim 06F9 0700 '' wrong)$(fixed word 8000 0000 0700)" 0 "00 07 $TAIL"
t "no value of a word moves a sum of bytes by 0xF907: said, status 1, nothing written" \
  '--fix sum=8000-800F,target=0,fix=8000 0x8000 img.bin' "$IMG" \
  "$(aim 06F9 0000 '' wrong)Not fixed: no value of the word at 0x8000 brings the sum to 0x0000 (its two bytes add at most 0x01FE); nothing written.\n" \
  1 =
t "words,le,target=0: 0xBB41 brought to 0 by 0x44BF, stored BF 44" \
  '--fix sum=8000-800F,words,le,target=0,fix=8000 0x8000 img.bin' "$IMG" \
  "$(aim BB41 0000 '' wrong)$(fixed word 8000 0000 44BF)" 0 "BF 44 $TAIL"
t "--json with a target at an address: fix, target, target_at, before and after" \
  '--json --fix sum=8000-800F,bits=8,target=@8005,fix=800C 0x8000 img.bin' "$IMG" \
  '{"layout":"sum=8000-800F,bits=8,target=@8005,fix=800C","offset":32768,"fix":32780,"position":12,"sum":249,"target":68,"target_at":32773,"target_position":5,"agree":false,"before":187,"after":6,"written":true}\n' \
  0 '00 00 11 22 33 44 55 66 77 88 99 AA 06 CC DD EE'
t "--json: no value solves it, the reason as the error" \
  '--json --fix sum=8000-800F,target=0,fix=8000 0x8000 img.bin' "$IMG" \
  '{"layout":"sum=8000-800F,target=0,fix=8000","offset":32768,"fix":32768,"position":0,"sum":1785,"target":0,"agree":false,"before":0,"after":0,"written":false,"error":"no value of the word at 0x8000 brings the sum to 0x0000 (its two bytes add at most 0x01FE)"}\n' \
  1 =

# --- The documented schemes, each image built so that its sum is right --------
# SBEC: 32 KiB of FF, 0x42 at 5, the correction FE at 12: 32766 * FF = 2 mod
# 0x100, + 0x42 + 0xFE = 0x42.
SBEC='FF*5 42 FF*6 FE FF*32755'
t "SBEC: the 8-bit sum of every byte equals the byte at offset 5" \
  'sum=0000-7FFF,bits=8,target=@0005,fix=000C 0 img.bin' "$SBEC" \
  "$(aim 42 42 ' at 0x0005 (image offset 0x0005)' right)" 0 =
t "SBEC patched (a byte FF made 00, the sum one more): --fix takes one off the correction" \
  '--fix sum=0000-7FFF,bits=8,target=@0005,fix=000C 0 img.bin' 'FF*5 42 FF*6 FE 00 FF*32754' \
  "$(aim 43 42 ' at 0x0005 (image offset 0x0005)' wrong)$(fixed byte 000C FE FD)" 0 \
  'FF*5 42 FF*6 FD 00 FF*32754'
# 14CUX: 16383 * FF = 1 mod 0x100, so the first byte 00; the copy stacked twice.
LUCAS='00 FF*16383 00 FF*16383'
t "14CUX: the first copy sums to 0x01" \
  'sum=0000-3FFF,bits=8,target=01,fix=0000 0 img.bin' "$LUCAS" "$(aim 01 01 '' right)" 0 =
t "14CUX: the second copy sums to 0x01" \
  'sum=4000-7FFF,bits=8,target=01,fix=4000 0 img.bin' "$LUCAS" "$(aim 01 01 '' right)" 0 =
# GM: 32767 words FFFF sum to 0x8001; its two's complement 7FFF stored first.
t "GM: the words of the whole image, the stored one left out, negated" \
  'sum=0000-FFFF,words,neg,at=0000 0 img.bin' '7F FF FF*65534' "$(check 7FFF 0000 0000 7FFF right)" 0 =
# EEC-IV: 2000-DFFF, 24575 words FFFF and the correction: 0x5FFF, FF 5F.
t "EEC-IV: the little-endian words of 2000-DFFF, 200A included, sum to 0" \
  'sum=2000-DFFF,words,le,target=0000,fix=200A 2000 img.bin' 'FF*10 FF 5F FF*49140' \
  "$(aim 0000 0000 '' right)" 0 =
t "a sum stored with its ones' complement" \
  'sum=8002-800F,not,at=8000 0x8000 img.bin' "F9 06 $TAIL" "$(check F906 8000 0000 F906 right)" 0 =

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

# A name is shown whole, and a byte of it that is not printable ASCII as
# \xHH: a line feed would forge a second line, an escape reach the terminal.
# The JSON keeps the bytes (tests/json_bytes.py reads them back).
LONG="$(printf 'ab/%.0s' $(seq 1398))ab.bin" # 4,200 bytes, past any fixed line
posix_only "the length at which a name is too long is the system's"
t "a name of 4,200 bytes is shown whole, its line ended" \
  "sum=0-1,at=2 0 $LONG" - "cannot open $LONG: File name too long\n" 2 -
posix_only "the length at which a name is too long is the system's"
t "--json: a name of 4,200 bytes, the object whole" \
  "--json sum=0-1,at=2 0 $LONG" - "{\"error\":\"cannot open $LONG: File name too long\"}\n" 2 -
posix_only "wine hands the arguments over in a Windows code page"
t "LF, ESC and the byte 0x9B of a name as \\xHH, on one line" \
  "sum=0-1,at=2 0 \$'a\\nb\\x1b[2J\\x9b.bin'" - \
  'cannot open a\\x0Ab\\x1B[2J\\x9B.bin: No such file or directory\n' 2 -
posix_only "wine hands the arguments over in a Windows code page"
t "--json: LF, ESC and 0x9B of a name kept, escaped as JSON" \
  "--json sum=0-1,at=2 0 \$'a\\nb\\x1b[2J\\x9b.bin'" - \
  '{"error":"cannot open a\\nb\\u001b[2J\\udc9b.bin: No such file or directory"}\n' 2 -

# --- Wrong layouts: one line naming the wrong part, status 2 ----------------
t "an empty layout" \
  '"" 8000 img.bin' "$IMG" "layout: empty; write it $FORM\n" 2 =
t "an unknown key" \
  'sum=8002-800F,at=8000,crc 8000 img.bin' "$IMG" \
  "layout: 'crc': unknown key 'crc'; $KEYS\n" 2 =
t "keys are lower case" \
  'SUM=8002-800F,at=8000 8000 img.bin' "$IMG" \
  "layout: 'SUM=8002-800F': unknown key 'SUM'; $KEYS\n" 2 =
t "no sum" \
  'skip=8002-800F,at=8000 8000 img.bin' "$IMG" "layout: no sum=A-B range; write it $FORM\n" 2 =
t "no at" \
  'sum=8002-800F 8000 img.bin' "$IMG" "layout: no at=ADDR for the word; write it $FORM\n" 2 =
t "at given twice" \
  'sum=8002-800F,at=8000,at=8000 8000 img.bin' "$IMG" \
  "layout: 'at=8000': $ONCE\n" 2 =
t "le given twice" \
  'le,sum=8002-800F,at=8000,le 8000 img.bin' "$IMG" \
  "layout: 'le': $ONCE\n" 2 =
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

# --- Keys that do not go together, or a correction that cannot work -----------
t "le with bits=8" 'sum=8002-800F,at=8000,bits=8,le 8000 img.bin' "$IMG" \
  "layout: 'le': le has no meaning with bits=8, where a value is one byte\n" 2 =
t "words with bits=8" 'words,sum=8002-800F,at=8000,bits=8 8000 img.bin' "$IMG" \
  "layout: 'words': words are 16 bits wide: refused with bits=8\n" 2 =
t "bits other than 8 and 16" 'sum=8002-800F,at=8000,bits=32 8000 img.bin' "$IMG" \
  "layout: 'bits=32': write it bits=8 or bits=16\n" 2 =
t "neg with not" 'sum=8002-800F,at=8000,neg,not 8000 img.bin' "$IMG" \
  "layout: 'not': neg and not never go together\n" 2 =
t "neg with a target" 'sum=8000-800F,target=0,fix=8000,neg 8000 img.bin' "$IMG" \
  "layout: 'neg': says how at stores the sum; with a target nothing stores it\n" 2 =
t "not with a target" 'sum=8000-800F,target=0,fix=8000,not 8000 img.bin' "$IMG" \
  "layout: 'not': says how at stores the sum; with a target nothing stores it\n" 2 =
t "at with fix" 'sum=8000-800F,at=8000,target=0,fix=8002 8000 img.bin' "$IMG" \
  "layout: 'fix=8002': at and fix never go together: at stores the sum, fix corrects it\n" 2 =
t "at with a target" 'sum=8002-800F,at=8000,target=0 8000 img.bin' "$IMG" \
  "layout: 'target=0': a target goes with fix=ADDR, not with at\n" 2 =
t "a target without fix" 'sum=8000-800F,target=@8004 8000 img.bin' "$IMG" \
  "layout: 'target=@8004': a target needs fix=ADDR, the byte or word that --fix changes\n" 2 =
t "fix without a target" 'sum=8000-800F,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'fix=8000': fix needs target=X or target=@ADDR, what the sum must come to\n" 2 =
t "fix outside every range" 'sum=8002-800F,target=0,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'fix=8000': outside every sum range: the correction must be summed\n" 2 =
t "a correction word half outside the ranges" 'sum=8000-800E,target=0,fix=800E 8000 img.bin' "$IMG" \
  "layout: 'fix=800E': outside every sum range: the correction must be summed\n" 2 =
t "fix inside a skip" 'sum=8000-800F,skip=8001-8001,target=0,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'fix=8000': inside a skip range: the correction must be summed\n" 2 =
t "fix on the target's own byte" 'sum=8000-800F,bits=8,target=@8005,fix=8005 8000 img.bin' "$IMG" \
  "layout: 'fix=8005': the target's own bytes: no value can be solved for\n" 2 =
t "a correction word over half of the target word" 'sum=8000-800F,target=@8004,fix=8005 8000 img.bin' "$IMG" \
  "layout: 'fix=8005': the target's own bytes: no value can be solved for\n" 2 =
t "a target wider than bits=8" 'sum=8000-800F,bits=8,target=100,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'target=100': a target is of the sum's width, at most 0xFF with bits=8\n" 2 =
t "a target wider than 16 bits" 'sum=8000-800F,target=10000,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'target=10000': a target is of the sum's width, at most 0xFFFF\n" 2 =
t "target=@ without its address" 'sum=8000-800F,target=@,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'target=@': '' is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)\n" 2 =
t "words over a range that starts at an odd address" 'sum=8003-800E,at=8000,words 8000 img.bin' "$IMG" \
  "layout: 'sum=8003-800E': with words a range starts at an even address and holds whole words\n" 2 =
t "words over a range of an odd length" 'sum=8002-800E,at=8000,words 8000 img.bin' "$IMG" \
  "layout: 'sum=8002-800E': with words a range starts at an even address and holds whole words\n" 2 =
t "words with a skip of an odd length" 'sum=8002-800F,skip=8004-8004,at=8000,words 8000 img.bin' "$IMG" \
  "layout: 'skip=8004-8004': with words a range starts at an even address and holds whole words\n" 2 =
t "words with the word at an odd address" 'sum=8002-800F,at=8001,words 8000 img.bin' "$IMG" \
  "layout: 'at=8001': with words a word starts at an even address\n" 2 =
t "a word at FFFFFFFF is refused before what the keys mean together" \
  'sum=0-1,at=FFFFFFFF,target=0 8000 img.bin' "$IMG" \
  "layout: 'at=FFFFFFFF': the word's second byte would lie past 0xFFFFFFFF\n" 2 =
t "a target's address outside the image" 'sum=8000-800F,target=@9000,fix=8000 8000 img.bin' "$IMG" \
  "layout: 'target=@9000': 0x9000-0x9001 lie outside $HOLDS" 2 =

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
  '- 8000 img.bin' "$IMG" "layout: '-': unknown key '-'; the keys are sum, skip, at, target, fix, bits, words, le, neg and not\n" 2 =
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
