# shellcheck shell=bash
# The end-to-end cases, run by tests/e2e.sh: one row each (see there).
# Fixture records: S1048000AAD1 puts AA at 8000; S1058002030471 puts 03 04 at
# 8002; S1088000112233445578 puts 11 22 33 44 55 at 8000.

# Run in the background by a row: once the tool, found by its standard output
# on OUT, is blocked opening a FIFO, points LINK at OUT and writes TEXT
# (printf %b escapes) into FIFO. It waits for what the system shows of the
# tool, not for a time; its bound of about a minute only keeps a row whose
# tool never blocks from waiting that long (the row then fails on what the
# tool did).
#   repoint_once_blocked OUT LINK FIFO TEXT
repoint_once_blocked() {
  local out link=$2 fifo=$3 text=$4 fd tries pid=""
  out=$(pwd -P)/$1
  for ((tries = 0; tries < 1200; tries++)); do
    for fd in /proc/[0-9]*/fd/1; do
      [[ $(readlink "$fd" 2>/dev/null) == "$out" ]] || continue
      blocked_in_fifo_open "${fd%/fd/1}" && pid=${fd%/fd/1}
    done
    [[ -n $pid ]] && break
    sleep 0.05
  done
  [[ -n $pid ]] || echo "repoint_once_blocked: no process blocked opening a FIFO with standard output on $out"
  # Opened for reading and writing, the FIFO takes the text even when no
  # tool reads it any more: the helper never outlives the row.
  ln -sf "$1" "$link" && printf '%b' "$text" 1<>"$fifo"
}

# Whether the process of that /proc entry sleeps in the open of a FIFO: the
# kernel names the place it waits (fifo_open, or wait_for_partner inside it).
blocked_in_fifo_open() {
  local wchan
  wchan=$(cat "$1/wchan" 2>/dev/null) || return 1
  [[ $wchan == fifo_open || $wchan == wait_for_partner ]]
}

# --- The shipped example ----------------------------------------------------
t "the example patch, CR LF as DOS assemblers write it" \
  'in.s19 0x8000 img.bin' '<examples/patch.s19' '<examples/ecm.bin' "$B$D" 0 '<examples/ecm-patched.bin'

# --- Command line -----------------------------------------------------------
t "no arguments" \
  '' '' - \
  "${B}Can't open file: (null)\r\n$U" 1 -
t "one argument: the image is missing" \
  'in.s19' "S1048000AAD1\n" - \
  "${B}Can't open file: (null)\r\n$U" 1 -
t "two arguments: the image is missing" \
  'in.s19 0x8000' "S1048000AAD1\n" - \
  "${B}Can't open file: (null)\r\n$U" 1 -
t "an S-record file that does not exist" \
  'nope.s19 0x8000 img.bin' '' '00*4' \
  "${B}Can't open file: nope.s19\r\n$U" 1 =
t "an image that does not exist is not created" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\n" - \
  "${B}Can't open file: img.bin\r\n$U" 1 -
t "a folder is not an image" \
  'in.s19 0x8000 .' "S1048000AAD1\n" - \
  "${B}Can't open file: .\r\n$U" 1 -
t "a fourth argument is ignored" \
  'in.s19 0x8000 img.bin extra' "S1048000AAD1\n" '00*2' \
  "$B$D" 0 'AA 00'
# Names outside ASCII, by links to the row's files (wine hands the names to
# the program in the locale's character set: UTF-8).
before 'ln in.s19 łatka.s19 && ln img.bin прошивка.bin && export LC_ALL=C.UTF-8'
t "file names outside ASCII: a Polish patch, a Cyrillic image" \
  'łatka.s19 0x8000 прошивка.bin' "S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
before 'ln in.s19 ενημέρωση.s19 && export LC_ALL=C.UTF-8'
t "a Greek patch name, a Chinese image name that is not there: shown as given" \
  'ενημέρωση.s19 0x8000 固件.bin' "S1048000AAD1\n" - \
  "${B}Can't open file: 固件.bin\r\n$U" 1 -
t "offset without prefix" 'in.s19 8000 img.bin' "S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
t "offset with 0X" 'in.s19 0X8000 img.bin' "S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
t "offset without hex digits reads as 0" \
  'in.s19 zz img.bin' "S104000041BA\n" '00*2' "$B$D" 0 '41 00'
t "negative offset keeps its 32-bit pattern: FFFFFFF8 - FFFFFFF0 = 8" \
  'in.s19 -10 img.bin' "S104-008AA5A\n" '00*8' "$B$D" 0 '00*8 AA'

# --- Records ----------------------------------------------------------------
t "a typical patch: S0, records, S9" \
  'in.s19 0x8000 img.bin' "${S0}S1048000AAD1\nS1058002030471\n$S9" 'FF*6' \
  "$B$D" 0 'AA FF 03 04 FF FF'
t "the record at the offset lands at 0" \
  'in.s19 0x8010 img.bin' "S1078010DEADBEEF30\n" '00*4' "$B$D" 0 'DE AD BE EF'
t "a later record overwrites an earlier one" \
  'in.s19 0x8000 img.bin' "S1088000112233445578\nS1058002030471\n" '00*6' \
  "$B$D" 0 '11 22 03 04 55 00'
t "records in any order of address" \
  'in.s19 0x8000 img.bin' "S1058004CAFEAE\nS1058000010277\n" '00*6' \
  "$B$D" 0 '01 02 00 00 CA FE'
t "a short record, then a longer one that goes on from it" \
  'in.s19 0x8000 img.bin' "S1058000010277\nS10980021122334455660F\n" '00*8' \
  "$B$D" 0 '01 02 11 22 33 44 55 66'
t "count 03: no data, nothing written" \
  'in.s19 0x8000 img.bin' "S103800874\n" '00*2' "$B$D" 0 '00*2'
FF_DATA=$(for i in {0..251}; do printf '%02X' $((i * 7 & 255)); done)
FF_BYTES=$(for i in {0..251}; do printf '%02X ' $((i * 7 & 255)); done)
t "count FF: 252 data bytes" \
  'in.s19 0x8000 img.bin' "S1FF8000${FF_DATA}BA\n" '00*252' "$B$D" 0 "$FF_BYTES"
t "lower-case hex digits" \
  'in.s19 0x8000 img.bin' "S1048000aad1\n" '00*2' "$B$D" 0 'AA 00'
t "characters after the checksum are ignored" \
  'in.s19 0x8000 img.bin' "S1048000AAD1 ; patch 1\n" '00*2' "$B$D" 0 'AA 00'
t "a record past the end grows the image" \
  'in.s19 0x8000 img.bin' "S1088000112233445578\n" '00*2' "$B$D" 0 '11 22 33 44 55'
t "an empty image turns the S19 into a binary, the gap zero-filled" \
  'in.s19 0x8000 img.bin' "S1078010DEADBEEF30\n" '' "$B$D" 0 '00*16 DE AD BE EF'
t "a 0x prefix inside the address field" \
  'in.s19 0 img.bin' "S1040x10AB40\n" '00*17' "$B$D" 0 '00*16 AB'
t "a signed data field" \
  'in.s19 0 img.bin' "S1040000+5F6\n" '00*2' "$B$D" 0 '05 00'

# --- Lines ------------------------------------------------------------------
t "S1 records after S9 are never applied" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\n${S9}S1058002030471\n" '00*4' \
  "$B$D" 0 'AA 00 00 00'
t "without S9 the file is read to its end" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\nS1058002030471\n" '00*4' \
  "$B$D" 0 'AA 00 03 04'
t "the last line needs no LF" \
  'in.s19 0x8000 img.bin' "S1058002030471\nS1048000AAD1" '00*4' \
  "$B$D" 0 'AA 00 03 04'
t "an empty S-record file writes nothing" \
  'in.s19 0x8000 img.bin' '' '00*2' "$B$D" 0 '00*2'
t "other lines pass silently: s1, a blank before S1, S0 S2 S3 S5 S7 S8" \
  'in.s19 0x8000 img.bin' \
  "s1048000AAD1\n S1048000AAD1\nS0048000AAD1\nS2058000AAAAD1\nS306008000AAD1\nS5030001FB\nS70500008000FA\nS804008000FB\n" \
  '00*2' "$B$D" 0 '00*2'
t "CR LF line ends read like LF" \
  'in.s19 0x8000 img.bin' "${S0//\\n/\\r\\n}S1048000AAD1\r\nS1058002030471\r\nS9030000FC\r\n" '00*4' \
  "$B$D" 0 'AA 00 03 04'
t "a CR anywhere is dropped" \
  'in.s19 0x8000 img.bin' "S10480\r00AAD1\n" '00*2' "$B$D" 0 'AA 00'
t "Ctrl-Z ends the file" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\n\x1aS1058002030471\n" '00*4' \
  "$B$D" 0 'AA 00 00 00'
t "the characters before Ctrl-Z form a last line" \
  'in.s19 0x8000 img.bin' "S1058002030471\nS1048000AAD1\x1a\n$S9" '00*4' \
  "$B$D" 0 'AA 00 03 04'
t "lone CR line ends make one long line: only its start is a record" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\rS1058002030471\r" '00*4' \
  "$B$D" 0 'AA 00 00 00'
X1023=$(printf 'x%.0s' {1..1023})
t "a line of 1024 characters or more comes in pieces of 1023" \
  'in.s19 0x8000 img.bin' "${X1023}S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
t "a record line of exactly 1023 characters" \
  'in.s19 0x8000 img.bin' "S1048000AAD1${X1023:12}\nS1058002030471\n" '00*4' \
  "$B$D" 0 'AA 00 03 04'

# --- Failures ---------------------------------------------------------------
CK_FAIL='CkSum Failure: 0xFE  0xD0\nS1048000AAD0\n'
t "checksum failure: the record writes nothing, earlier ones stay" \
  'in.s19 0x8000 img.bin' "S1058002030471\nS1058000010277\nS1048000AAD0\nS1058002FFFF71\n" 'EE*4' \
  "$B$CK_FAIL" 1 '01 02 03 04'
t "checksum failure, CR LF: the line shows without its CR" \
  'in.s19 0x8000 img.bin' "S1048000AAD0\r\n" '00*2' "$B$CK_FAIL" 1 '00*2'
t "a record that lost its checksum on the way is too short" \
  'in.s19 0x8000 img.bin' "S1058000010277\nS10580020304\n" '00*4' \
  "${B}Error: s19 record too short:\n\nS10580020304\n" 1 '01 02 00 00'
t "a checksum field read as a 16-bit value" \
  'in.s19 0x8000 img.bin' "S1048000AA-1\n" '00*2' \
  "${B}CkSum Failure: 0x2D  0xFFFF\nS1048000AA-1\n" 1 '00*2'
t "a NUL byte ends the printed line but counts toward its length" \
  'in.s19 0x8000 img.bin' "S1048000AA\x00D1\n" '00*2' \
  "${B}CkSum Failure: 0x2E  0x00\nS1048000AA\n" 1 '00*2'
ADDR_FAIL='Error: s19 address less then offset value:\n\n'
t "an address below the offset" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\nS1047FFF007D\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x8000\n\ts19 address:  0x7FFF\n" 1 'AA 00'
t "an address below the offset is reported before the checksum" \
  'in.s19 0x8000 img.bin' "S1047FFF0000\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x8000\n\ts19 address:  0x7FFF\n" 1 '00*2'
t "count 03 below the offset still fails the address check" \
  'in.s19 0x8000 img.bin' "S1037FFF7E\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x8000\n\ts19 address:  0x7FFF\n" 1 '00*2'
t "the address error shows at least four digits" \
  'in.s19 0x10 img.bin' "S10500030102F4\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x0010\n\ts19 address:  0x0003\n" 1 '00*2'
t "an offset above FFFF fails the first record" \
  'in.s19 0x10000 img.bin' "S1048000AAD1\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x10000\n\ts19 address:  0x8000\n" 1 '00*2'
t "an offset past 7FFFFFFF is taken as 7FFFFFFF" \
  'in.s19 80000000 img.bin' "S1048000AAD1\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x7FFFFFFF\n\ts19 address:  0x8000\n" 1 '00*2'
t "an offset below -80000000 is taken as -80000000, shown 0x80000000" \
  'in.s19 -80000001 img.bin' "S1048000AAD1\n" '00*2' \
  "$B${ADDR_FAIL}\tOffset:       0x80000000\n\ts19 address:  0x8000\n" 1 '00*2'
t "the farthest position, 2^31 - 1, and a byte past it: 0xFFFFFFFF - 0x80000000" \
  'in.s19 -80000000 img.bin' "S105-001AABB97\n" '00*4' "$B$D" 0 '@at 2147483647 AA BB'
t "a negative address field cannot be reached" \
  'in.s19 0 img.bin' "S104-00100FF\n" '00*2' "${B}Error on File Seek: -1\n" 1 '00*2'
t "a negative address after a record: the run stops there, the record before it in place" \
  'in.s19 0 img.bin' "S104000041BA\nS104-00100FF\n" '00*2' "${B}Error on File Seek: -1\n" 1 '41 00'
SHORT='Error: s19 record too short:\n\n'
t "a line shorter than its count" \
  'in.s19 0x8000 img.bin' "S1058000AA\n" '00*2' "$B${SHORT}S1058000AA\n" 1 '00*2'
t "a short line never reads what a longer line left behind" \
  'in.s19 0x8000 img.bin' "S1088000112233445578\nS10880001122\n" '00*5' \
  "$B${SHORT}S10880001122\n" 1 '11 22 33 44 55'
t "a short line is reported before its address" \
  'in.s19 0x9000 img.bin' "S1058000AA\n" '00*2' "$B${SHORT}S1058000AA\n" 1 '00*2'
t "count 00" 'in.s19 0x8000 img.bin' "S100800000FF\n" '00*2' "$B${SHORT}S100800000FF\n" 1 '00*2'
t "count 01" 'in.s19 0x8000 img.bin' "S1018000FF\n" '00*2' "$B${SHORT}S1018000FF\n" 1 '00*2'
t "count 02" 'in.s19 0x8000 img.bin' "S1028000AAFF\n" '00*2' "$B${SHORT}S1028000AAFF\n" 1 '00*2'
t "a negative count" 'in.s19 0x8000 img.bin' "S1-F8000AAFF\n" '00*2' "$B${SHORT}S1-F8000AAFF\n" 1 '00*2'
posix_only "a folder opens for reading only on POSIX systems"
t "a read error is not an end of file" \
  'in.s19 0x8000 img.bin' @dir '00*2' "${B}Error on File Read: in.s19\n" 1 '00*2'
posix_only "/dev/full is a POSIX device"
t "an image that cannot take the bytes: reported at the end" \
  'in.s19 0 /dev/full' "S104000041BA\n" - "${B}Error on File Write: /dev/full\n" 1 -
posix_only "/dev/full is a POSIX device"
t "an image that cannot take the bytes: reported at the next seek" \
  'in.s19 0 /dev/full' "S104000041BA\nS1040010AB40\n" - "${B}Error on File Seek: 16\n" 1 -
posix_only "wine hands the arguments over in a Windows code page"
native_only "node takes the arguments, and so the file names, as UTF-8 text"
t "a file name that is not UTF-8 is printed byte for byte" \
  "in.s19 0x8000 \$'\\xff.bin'" "S1048000AAD1\n" - \
  "${B}Can't open file: \xff.bin\r\n$U" 1 -

# --- Fields at the edges of the conversion ----------------------------------
t "a line one character short of its count" \
  'in.s19 0x8000 img.bin' "S1048000AAD\n" '00*2' "$B${SHORT}S1048000AAD\n" 1 '00*2'
t "a hex digit right after the checksum is not part of it" \
  'in.s19 0x8000 img.bin' "S1048000AAD1F\n" '00*2' "$B$D" 0 'AA 00'
t "a NUL after a digit ends the data field: A and NUL read as 0A" \
  'in.s19 0x8000 img.bin' "S1048000A\x0071\n" '00*2' "$B$D" 0 '0A 00'
t "':' is no hex digit: the field reads as 0" \
  'in.s19 0x8000 img.bin' "S1048000:07B\n" 'EE*2' "$B$D" 0 '00 EE'
t "data with a sign is read pair by pair, two characters a byte" \
  'in.s19 0x8000 img.bin' "S1068000+5112241\n" '00*4' "$B$D" 0 '05 11 22 00'
t "an offset with a leading 0 and no x" 'in.s19 08000 img.bin' "S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
t "an offset of one digit after 0x" 'in.s19 0x8 img.bin' "S1040008AA49\n" '00*2' "$B$D" 0 'AA 00'

# --- The system at the edges ------------------------------------------------
posix_only "FIFOs are POSIX"
native_only "node's file system positions a FIFO: the write fails there, reported as such"
before 'mkfifo img.fifo'
t "an image that cannot be positioned fails at its first record, at 0" \
  'in.s19 0x8000 img.fifo' "S1048000AAD1\n" - "${B}Error on File Seek: 0\n" 1 -
posix_only "FIFOs are POSIX"
native_only "node's file system does not wait on a pipe: the read fails, reported as such"
before 'mkfifo in.fifo && exec 3<>in.fifo && printf "S1048000AAD1\nS9030000FC\n" >&3'
streams '<in.fifo'
t "S9 from a pipe held open ends the run at once" \
  '/dev/stdin 0x8000 img.bin' '' '00*2' "$B$D" 0 'AA 00'
posix_only "descriptors are POSIX"
streams '<&- >&-'
t "closed standard input and output: the console's text stays out of the image" \
  'in.s19 8000 img.bin' "S1048000AAD1\nS1048001AAD1\n" '00*32' '' 1 'AA 00*31'
posix_only "descriptors are POSIX"
streams '<&- >&- 2>&-'
t "all three standard streams closed, a complete run" \
  'in.s19 8000 img.bin' "S1048000AAD1\nS1058002030471\n" '00*4' '' 0 'AA 00 03 04'
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
streams '<&-'
t "a closed standard input named as the S-record file cannot be opened, nor read as empty" \
  '/dev/stdin 8000 img.bin' '' '00*4' "${B}Can't open file: /dev/stdin\r\n$U" 1 =
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
streams '>&-'
t "a closed standard output named as the image cannot be opened, nor take the bytes unseen" \
  'in.s19 8000 /dev/stdout' "S1048000AAD1\n" - '' 1 -
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
streams '<&-'
t "the null device opens as the S-record file while standard input is closed" \
  '/dev/null 8000 img.bin' '' '00*2' "$B$D" 0 =
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
streams '>&-'
t "the null device opens as the image while standard output is closed" \
  'in.s19 8000 /dev/null' "S1048000AAD1\n" - '' 0 -
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
before 'ln -s /dev/null nul'
streams '<&- >&- 2>&-'
t "a link to the null device opens with every standard stream closed" \
  'nul 8000 img.bin' '' '00*2' '' 0 =
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
streams '>&-'
t "an open standard input, named as the S-record file, opens while standard output is closed" \
  '/dev/stdin 8000 img.bin' '' '00*2' '' 0 =
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
before 'ln -s /dev/stdin a && ln -s a b'
streams '<&-'
t "a chain of links to a closed standard input cannot be opened" \
  'b 8000 img.bin' '' '00*2' "${B}Can't open file: b\r\n$U" 1 =
# A link's target as long as a link holds (4,095 characters): read whole,
# not cut short by one, which would leave the entry unseen and read the null
# device that now stands for standard input as an empty patch.
posix_only "descriptors are POSIX"
native_only "node opens closed standard streams on the null device itself"
# shellcheck disable=SC2016 # expanded in the row's folder
before 'ln -s "$(printf "/.%.0s" {1..2040})/proc/self/fd/0" long'
streams '<&-'
t "a link of 4,095 characters to a closed standard input cannot be opened" \
  'long 8000 img.bin' '' '00*2' "${B}Can't open file: long\r\n$U" 1 =
# Only the folders of the descriptors (/dev/fd, /proc/self/fd) hold the
# closed streams' entries: in any other folder 0, 1 and 2 are file names.
before 'cp in.s19 0'
streams '<&-'
t "a file named 0 opens as the S-record file while standard input is closed" \
  '0 8000 img.bin' "S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
before 'mkdir d && ln img.bin d/1'
streams '>&-'
t "a file named 1 in a folder opens as the image while standard output is closed" \
  'in.s19 8000 d/1' "S1048000AAD1\n" '00*2' '' 0 'AA 00'
before 'ln img.bin 2'
streams '2>&-'
t "a file named 2 opens as the image while standard error is closed" \
  'in.s19 8000 2' "S1048000AAD1\n" '00*2' "$B$D" 0 'AA 00'
posix_only "/proc is Linux's"
native_only "node opens closed standard streams on the null device itself"
streams '2>&-'
t "a closed standard error named as the image by /proc cannot be opened" \
  'in.s19 8000 /proc/self/fd/2' "S1048000AAD1\n" - "${B}Can't open file: /proc/self/fd/2\r\n$U" 1 -
# Another folder of the tool's own /proc entry, and a name 0 in it: a file
# of its own (the text the kernel writes about descriptor 0), read as any
# S-record file would be, and passed over line by line.
posix_only "/proc is Linux's"
native_only "node opens closed standard streams on the null device itself"
streams '<&-'
t "a file named 0 in /proc's folder of the tool, but not its descriptors' folder, opens" \
  '/proc/self/fdinfo/0 8000 img.bin' '' '00*2' "$B$D" 0 =

# --- One file by two names --------------------------------------------------
# The S-record file as the image: patched from itself, it would be damaged
# (here its first byte would turn AA) or, a FIFO or pipe, never end.
Q19='53 31 30 34 38 30 30 30 41 41 44 31 0A' # S1048000AAD1 and LF, as image bytes
t "the S-record file named again as the image is refused, and left whole" \
  'img.bin 8000 img.bin' '' "$Q19" "${B}Can't open file: img.bin\r\n$U" 1 =
posix_only "descriptors are POSIX"
streams '3<&-'
t "a closed descriptor 3 named as the image: the S-record file takes it, and is refused" \
  'img.bin 8000 /dev/fd/3' '' "$Q19" "${B}Can't open file: /dev/fd/3\r\n$U" 1 =
posix_only "FIFOs are POSIX"
native_only "node's file system does not wait on a pipe: the read fails, reported as such"
before 'mkfifo in.fifo && exec 3<>in.fifo && printf "S1048000AAD1\nS9030000FC\n" >&3'
t "a FIFO named as both files is refused" \
  'in.fifo 8000 in.fifo' '' - "${B}Can't open file: in.fifo\r\n$U" 1 -
posix_only "pipes named /dev/stdin are POSIX"
native_only "node's file system does not wait on a pipe: the read fails, reported as such"
streams '< <(printf "S1048000AAD1\n")'
t "a pipe named as both files, /dev/stdin, is refused" \
  '/dev/stdin 8000 /dev/stdin' '' - "${B}Can't open file: /dev/stdin\r\n$U" 1 -
posix_only "/dev/null is a POSIX device"
t "the null device as both files reads empty and takes nothing, as any character device" \
  '/dev/null 8000 /dev/null' '' - "$B$D" 0 -
# Standard output on the image: nothing can be printed without writing into
# the image, the banner included; the run ends before it.
native_only "node writes standard output through a stream of its own, not the file"
streams '1<>img.bin'
t "standard output on the image, named as it: nothing printed, the image unchanged" \
  'in.s19 8000 img.bin' "S1048000AAD1\n" '00*2' '' 1 =
native_only "node writes standard output through a stream of its own, not the file"
streams '1<>img.bin'
t "... and the S-record file missing: not even its refusal is printed into the image" \
  'none.s19 8000 img.bin' "S1048000AAD1\n" '00*2' '' 1 =
posix_only "descriptors are POSIX"
native_only "node writes standard output through a stream of its own, not the file"
streams '>>img.bin'
t "standard output appending to the image, named /dev/stdout: nothing printed" \
  'in.s19 8000 /dev/stdout' "S1048000AAD1\n" '00*2' '' 1 =
native_only "node writes standard output through a stream of its own, not the file"
streams '1<>in.s19'
t "standard output on the S-record file: nothing printed, the S-record file unchanged" \
  'in.s19 8000 img.bin' "S1048000AAD1\n" '00*2' '' 1 =
posix_only "wine opens every standard output for writing, whatever the descriptor it stands for"
streams '1<img.bin'
t "standard output open for reading only on the image can print nothing into it: a run" \
  'in.s19 8000 img.bin' "S1048000AAD1\n" '00*2' '' 0 'AA 00'
# The image's name judged alone misses this: the run waits in the FIFO's
# open, the name is pointed at standard output's file meanwhile, and the
# banner and closing line would land in the image, status 0.
posix_only "FIFOs are POSIX"
native_only "node writes standard output through a stream of its own, not the file"
before 'mkfifo in.fifo && head -c 8 /dev/zero >ecm.bin &&
  { repoint_once_blocked img.bin ecm.bin in.fifo "S1048000AAD1\nS9030000FC\n" & }'
streams '1<>img.bin'
t "standard output's file made the image while the run waits on a FIFO: nothing printed" \
  'in.fifo 8000 ecm.bin' '' '00*8' '' 1 =
posix_only "/dev/null is a POSIX device"
streams '>/dev/null'
t "standard output on the null device, the null device as the image: a run as usual" \
  'in.s19 8000 /dev/null' "S1048000AAD1\n" - '' 0 -
posix_only "/dev/full is a POSIX device"
streams '>/dev/full'
t "standard output that cannot be written: the image is complete, status 0" \
  'in.s19 8000 img.bin' "S1048000AAD1\n" '00*2' '' 0 'AA 00'
posix_only "ulimit is POSIX"
native_only "node itself does not start on a 64 KiB stack"
before 'ulimit -s 64'
t "a 64 KiB stack" \
  'in.s19 0x8000 img.bin' '<examples/patch.s19' '<examples/ecm.bin' "$B$D" 0 '<examples/ecm-patched.bin'
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "past a file-size limit of 16 KiB: reported at the end, the records before it in place" \
  'in.s19 0x8000 img.bin' "S1048000AAD1\nS104C000BB80\n" '00*16' \
  "${B}Error on File Write: img.bin\n" 1 'AA 00*15'
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "past a file-size limit of 16 KiB: reported at the next seek" \
  'in.s19 0x8000 img.bin' "S104C000BB80\nS1048000AAD1\n" '00*16' \
  "${B}Error on File Seek: 0\n" 1 '00*16'
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "a record across a file-size limit of 16 KiB: the bytes below it written, the rest reported" \
  'in.s19 0 img.bin' "S10B3FFC010203040506070895\n" '00*16380' \
  "${B}Error on File Write: img.bin\n" 1 '00*16380 01 02 03 04'
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "held bytes that cannot be written show at the next positioning, with its position" \
  'in.s19 8000 img.bin' "S1048000116A\nS105C000010237\nS10480012258\n" '00*2' \
  "${B}Error on File Seek: 1\n" 1 '11 00'
posix_only "ulimit is POSIX"
before 'ulimit -f 16'
t "held bytes that cannot be written are lost unseen when a later record fails" \
  'in.s19 8000 img.bin' "S1048000116A\nS104C0002219\nS104C0013300\n" '00*2' \
  "${B}CkSum Failure: 0xF8  0x00\nS104C0013300\n" 1 '11 00'
