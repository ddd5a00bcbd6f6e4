# shellcheck shell=bash
# The end-to-end cases of tesvarn-chip, run by tests/chip_e2e.sh: one row
# each (see there).
#
# The fixtures: I1 is a 1 KiB image whose two halves differ (00 then 11), so
# that a copy put at the wrong offset, or half an image, shows.
I1='00*512 11*512'
W1='1024 bytes, 1 KiB'
USAGE='; usage: tesvarn-chip [--fill copies|FF] CHIP image.bin chip.bin, or tesvarn-chip --extract SIZE [--block N] chip.bin image.bin\n'
NAMES="is not a chip or a size; the chips are 2716, 2732, 2764, 27128, 27256, 27512 and 27010, also as 27C256 and the flash chips by their digits (27SF512, W27C512, AT29C256); a size is written 32K, 32KiB, 256Kbit or 256kbit\n"
EXISTS='is there already; the file written is always a new one\n'

# --- Fitting: the image at the chip's end, copies or FF below it -------------
t "copies by default: the image twice in a chip of twice its size" \
  '2K img.bin chip.bin' "img.bin=$I1" \
  "2K: 2048 bytes, 2 KiB\nimg.bin: $W1\n  0x0000-0x03FF  copy 1 of img.bin\n  0x0400-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 "chip.bin=$I1 $I1"
t "--fill FF: FF below the image, the image at the end" \
  '--fill FF 2716 img.bin chip.bin' "img.bin=$I1" \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nimg.bin: $W1\n  0x0000-0x03FF  FF\n  0x0400-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 "chip.bin=FF*1024 $I1"
t "--fill copies, said, is the default" \
  '--fill copies 2716 img.bin chip.bin' "img.bin=$I1" \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nimg.bin: $W1\n  0x0000-0x03FF  copy 1 of img.bin\n  0x0400-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 "chip.bin=$I1 $I1"
t "a chip of the image's size: the image alone, no copy" \
  '8Kbit img.bin chip.bin' "img.bin=$I1" \
  "8Kbit: 8 Kbit, 1024 bytes, 1 KiB\nimg.bin: $W1\n  0x0000-0x03FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 1024 bytes, 1 KiB.\n" \
  0 "chip.bin=$I1"
t "four times: three copies, each named by its offsets" \
  '2716 img.bin chip.bin' 'img.bin=00*256 22*256' \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nimg.bin: 512 bytes, 0.50 KiB\n  0x0000-0x01FF  copy 1 of img.bin\n  0x0200-0x03FF  copy 2 of img.bin\n  0x0400-0x05FF  copy 3 of img.bin\n  0x0600-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 'chip.bin=00*256 22*256 00*256 22*256 00*256 22*256 00*256 22*256'
t "more than 16 copies are named in one line" \
  '2716 img.bin chip.bin' 'img.bin=00*63 EE' \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nimg.bin: 64 bytes, 0.06 KiB\n  0x0000-0x07BF  copies 1-31 of img.bin, one every 0x0040 bytes\n  0x07C0-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 "chip.bin=$(for _ in {1..32}; do printf '00*63 EE '; done)"
t "offsets past 0xFFFF take more digits: a 27010 with FF" \
  '--fill FF 27010 img.bin chip.bin' "img.bin=$I1" \
  "27010: 1024 Kbit, 131072 bytes, 128 KiB\nimg.bin: $W1\n  0x0000-0x1FBFF  FF\n  0x1FC00-0x1FFFF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 131072 bytes, 128 KiB.\n" \
  0 "chip.bin=FF*130048 $I1"

# --- The chips' names and the sizes, each against a 1 KiB image -------------
# NAME BYTES KBIT: the line that says the size back, and the copies of I1.
for row in '2716 2048 16' '2732 4096 32' '2764 8192 64' '27128 16384 128' '27256 32768 256' \
  '27512 65536 512' '27010 131072 1024' '27C256 32768 256' '27C010 131072 1024' \
  '27SF512 65536 512' 'W27C512 65536 512' 'AT29C256 32768 256' 'm27c64 8192 64' \
  '16K 16384 -' '16KiB 16384 -' '128Kbit 16384 128' '128kbit 16384 128'; do
  read -r name bytes kbit <<<"$row"
  plain="$bytes bytes, $((bytes / 1024)) KiB" said=$plain
  [[ $kbit != - ]] && said="$kbit Kbit, $plain"
  copies=$((bytes / 1024 - 1))
  if ((copies > 16)); then
    lines="  0x0000-0x$(printf '%04X' $((bytes - 1025)))  copies 1-$copies of img.bin, one every 0x0400 bytes\n"
  else
    lines=""
    for ((c = 0; c < copies; c++)); do
      lines+="  0x$(printf '%04X' $((c * 1024)))-0x$(printf '%04X' $((c * 1024 + 1023)))  copy $((c + 1)) of img.bin\n"
    done
  fi
  t "$name is $said" "$name img.bin chip.bin" "img.bin=$I1" \
    "$name: $said\nimg.bin: $W1\n${lines}  0x$(printf '%04X' $((bytes - 1024)))-0x$(printf '%04X' $((bytes - 1)))  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: $plain.\n" \
    0 "chip.bin=$(for ((c = 0; c <= copies; c++)); do printf '%s ' "$I1"; done)"
done
# Near misses: a digit off, kilobytes where kilobits were meant (32KB), a
# lower-case k that could be either, no number, four letters first.
for name in 2717 27C255 27C2560 2725 32k 32KB 32Kb 0K K 27 ABCD27C256 27C256B '32 K' ''; do
  t "'$name' is refused with the list of names" "'$name' img.bin chip.bin" "img.bin=$I1" \
    "'$name' $NAMES" 2 -
done

# --- What cannot be fitted -----------------------------------------------------
t "a chip smaller than the image" \
  '1K img.bin chip.bin' 'img.bin=00*1025' \
  "refused: 1K (1024 bytes, 1 KiB) is smaller than img.bin (1025 bytes, 1.00 KiB)\n" 2 -
t "copies need a chip that is a whole number of images: --fill FF is named" \
  '2716 img.bin chip.bin' 'img.bin=00*768' \
  "refused: 2716 (16 Kbit, 2048 bytes, 2 KiB) is not a whole number of copies of img.bin (768 bytes, 0.75 KiB); --fill FF puts the image at the chip's end and FF below it\n" \
  2 -
t "the same image and chip with --fill FF" \
  '--fill FF 2716 img.bin chip.bin' 'img.bin=00*768' \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nimg.bin: 768 bytes, 0.75 KiB\n  0x0000-0x04FF  FF\n  0x0500-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 'chip.bin=FF*1280 00*768'
t "a one-byte image is said as 1 byte, FF below it" \
  '--fill FF 2716 img.bin chip.bin' 'img.bin=5A' \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nimg.bin: 1 byte, 0.00 KiB\n  0x0000-0x07FE  FF\n  0x07FF-0x07FF  img.bin, at the chip's end, where the ECM reads it\nWrote chip.bin: 2048 bytes, 2 KiB.\n" \
  0 'chip.bin=FF*2047 5A'
t "an empty image" '2716 img.bin chip.bin' 'img.bin=' "refused: img.bin is empty\n" 2 -
before 'truncate -s 8G big.bin 2>/dev/null || exit 77'
t "an 8 GiB image is said in bytes and KiB, and refused unread" \
  '27010 big.bin chip.bin' - \
  "refused: 27010 (1024 Kbit, 131072 bytes, 128 KiB) is smaller than big.bin (8589934592 bytes, 8388608 KiB)\n" \
  2 -

# --- The file written is new ------------------------------------------------
t "never over a file that is there" \
  '2716 img.bin chip.bin' "img.bin=$I1|chip.bin=AA" "refused: chip.bin $EXISTS" 2 -
t "never over the input" \
  '2716 img.bin img.bin' "img.bin=$I1" "refused: img.bin $EXISTS" 2 -
t "never over the input by another name" \
  '2716 img.bin ./img.bin' "img.bin=$I1" "refused: ./img.bin $EXISTS" 2 -
posix_only "symbolic links as the shell makes them are POSIX"
before 'ln -s nowhere chip.bin'
t "never through a link that points nowhere" \
  '2716 img.bin chip.bin' "img.bin=$I1" "refused: chip.bin $EXISTS" 2 -
t "a folder that is not there: nothing made" \
  '2716 img.bin no/chip.bin' "img.bin=$I1" \
  "cannot write no/chip.bin: No such file or directory; nothing written\n" 2 -

# --- Extracting: the block at the chip's end, and the other blocks ------------
t "a chip of two equal blocks: the last one, every block equal" \
  '--extract 1K chip.bin img.bin' "chip.bin=$I1 $I1" \
  "1K: $W1\nchip.bin: 2048 bytes, 2 KiB: 2 blocks of 1K\nWrote img.bin: block 1, chip offsets 0x0400-0x07FF.\nEvery block is equal to block 1.\n" \
  0 "img.bin=$I1"
t "blocks that differ are named by their first differing offset, status 1" \
  '--extract 8Kbit chip.bin img.bin' "chip.bin=$I1 00*513 11*511 FF*1024 $I1" \
  "8Kbit: 8 Kbit, 1024 bytes, 1 KiB\nchip.bin: 4096 bytes, 4 KiB: 4 blocks of 8Kbit\n  block 1, 0x0400-0x07FF: differs, first at chip offset 0x0600\n  block 2, 0x0800-0x0BFF: differs, first at chip offset 0x0800\nWrote img.bin: block 3, chip offsets 0x0C00-0x0FFF.\n2 of 3 other blocks differ from block 3: a chip of several images, or a bad read.\n" \
  1 "img.bin=$I1"
t "a block differing in its last byte only" \
  '--extract 1K chip.bin img.bin' "chip.bin=00*512 11*511 12 $I1" \
  "1K: $W1\nchip.bin: 2048 bytes, 2 KiB: 2 blocks of 1K\n  block 0, 0x0000-0x03FF: differs, first at chip offset 0x03FF\nWrote img.bin: block 1, chip offsets 0x0400-0x07FF.\n1 of 1 other blocks differ from block 1: a chip of several images, or a bad read.\n" \
  1 "img.bin=$I1"
t "--block 0 takes the chip's first block" \
  '--extract 1K --block 0 chip.bin img.bin' "chip.bin=FF*1024 $I1" \
  "1K: $W1\nchip.bin: 2048 bytes, 2 KiB: 2 blocks of 1K\n  block 1, 0x0400-0x07FF: differs, first at chip offset 0x0400\nWrote img.bin: block 0, chip offsets 0x0000-0x03FF.\n1 of 1 other blocks differ from block 0: a chip of several images, or a bad read.\n" \
  1 'img.bin=FF*1024'
t "a chip of one block" \
  '--extract 2716 chip.bin img.bin' "chip.bin=$I1 $I1" \
  "2716: 16 Kbit, 2048 bytes, 2 KiB\nchip.bin: 2048 bytes, 2 KiB: 1 block of 2716\nWrote img.bin: block 0, chip offsets 0x0000-0x07FF.\nEvery block is equal to block 0.\n" \
  0 "img.bin=$I1 $I1"
t "a block past the chip's end" \
  '--extract 1K --block 2 chip.bin img.bin' "chip.bin=$I1 $I1" \
  "refused: block 2 is past the chip's end: chip.bin holds blocks 0 to 1\n" 2 -
t "a chip smaller than the block" \
  '--extract 2716 chip.bin img.bin' "chip.bin=$I1" \
  "refused: chip.bin (1024 bytes, 1 KiB) is smaller than a block of 2716 (16 Kbit, 2048 bytes, 2 KiB)\n" 2 -
t "a chip that is not a whole number of blocks" \
  '--extract 1K chip.bin img.bin' "chip.bin=$I1 00" \
  "refused: chip.bin (1025 bytes, 1.00 KiB) is not a whole number of blocks of 1K (1024 bytes, 1 KiB)\n" 2 -
t "the image is never written over a file that is there" \
  '--extract 1K chip.bin img.bin' "chip.bin=$I1 $I1|img.bin=AA" "refused: img.bin $EXISTS" 2 -
t "nor over the chip read" \
  '--extract 1K chip.bin chip.bin' "chip.bin=$I1 $I1" "refused: chip.bin $EXISTS" 2 -

# --- Command line -------------------------------------------------------------
t "no arguments" '' - "missing CHIP$USAGE" 2 -
t "no image" '2716' - "missing image.bin$USAGE" 2 -
t "no chip file" "2716 img.bin" "img.bin=$I1" "missing chip.bin$USAGE" 2 -
t "extracting, no chip read" '--extract 1K' - "missing chip.bin$USAGE" 2 -
t "extracting, no image" "--extract 1K chip.bin" "chip.bin=$I1" "missing image.bin$USAGE" 2 -
t "an argument too many" "2716 img.bin chip.bin more" "img.bin=$I1" "too many arguments, from 'more'$USAGE" 2 -
t "an unknown option" "--fil FF 2716 img.bin chip.bin" "img.bin=$I1" "unknown option '--fil'$USAGE" 2 -
t "an option without its value" "--fill" - "--fill takes a value$USAGE" 2 -
t "--fill takes copies or FF, in those cases" "--fill ff 2716 img.bin chip.bin" "img.bin=$I1" \
  "--fill takes copies or FF, not 'ff'$USAGE" 2 -
t "--fill does not go with --extract" "--fill FF --extract 1K chip.bin img.bin" "chip.bin=$I1" \
  "--fill goes with fitting, not --extract$USAGE" 2 -
t "--block goes with --extract" "--block 0 2716 img.bin chip.bin" "img.bin=$I1" \
  "--block goes with --extract$USAGE" 2 -
t "--block is a decimal number" "--extract 1K --block 0x1 chip.bin img.bin" "chip.bin=$I1" \
  "--block takes a block's number, 0 for the chip's first, not '0x1'$USAGE" 2 -
t "-- ends the options: a file named --fill" \
  "-- 1K --fill chip.bin" "--fill=$I1" \
  "1K: $W1\n--fill: $W1\n  0x0000-0x03FF  --fill, at the chip's end, where the ECM reads it\nWrote chip.bin: 1024 bytes, 1 KiB.\n" \
  0 "chip.bin=$I1"

# --- The system at the edges ------------------------------------------------
t "an image that is not there" '2716 img.bin chip.bin' - \
  "cannot open img.bin: No such file or directory\n" 2 -
posix_only "wine hands the arguments over in a Windows code page"
t "LF, ESC and 0x9B of a name as \\xHH, on one line" "2716 \$'a\\nb\\x1b[2J\\x9b.bin' chip.bin" - \
  'cannot open a\\x0Ab\\x1B[2J\\x9B.bin: No such file or directory\n' 2 -
t "a folder is no image" '2716 . chip.bin' - \
  "refused: . is a folder; the image must be a regular file\n" 2 -
posix_only "FIFOs are POSIX"
before 'mkfifo img.fifo'
t "a FIFO is refused unopened: nothing waits for a writer" '2716 img.fifo chip.bin' - \
  "refused: img.fifo is a FIFO or pipe; the image must be a regular file\n" 2 -
posix_only "/dev is POSIX"
t "a device is not read" '--extract 1K /dev/zero img.bin' - \
  "refused: /dev/zero is a character device; the chip read must be a regular file\n" 2 -
posix_only "the shell's descriptors are POSIX"
streams '>>img.bin'
t "standard output on the image: refused with nothing printed" \
  '2716 img.bin chip.bin' "img.bin=$I1" '' 2 -
posix_only "the shell's descriptors are POSIX"
streams '>>chip.bin'
t "standard output on the chip read: refused with nothing printed" \
  '--extract 1K chip.bin img.bin' "chip.bin=$I1" '' 2 -
posix_only "the shell's descriptors are POSIX"
streams '>&-'
t "standard output closed: the file is made all the same" \
  '2716 img.bin chip.bin' "img.bin=$I1" '' 0 "chip.bin=$I1 $I1"
posix_only "the shell's descriptors are POSIX"
streams '<&-'
t "standard input closed and the image named by it: it is not the image" \
  '2716 /dev/stdin chip.bin' - "cannot open /dev/stdin: it names a standard stream that was closed\n" 2 -
