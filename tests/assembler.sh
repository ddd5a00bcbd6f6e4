#!/usr/bin/env bash
# The whole job on a patch that a real 68HC11 assembler made: Debian's
# binutils-m68hc1x assembles and links a small hook patch (a JSR at a site
# in use into a routine in free space, and a table byte) and writes it as
# S-records, as many users make theirs. tesvarn-check then does the whole
# job on a stock image with a checksum word (-o, --sum, --undo), and the
# undo takes it back; every byte is checked against an image this test
# builds by itself, its sum included.
#
#   usage: tests/assembler.sh BUILD-DIR
#
# Exits 77 (skipped) where m68hc11-as, -ld or -objcopy is missing.
set -u

for tool in m68hc11-as m68hc11-ld m68hc11-objcopy perl; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" assembler "$1/tesvarn-check" "${2:-}" || exit 1
# shellcheck disable=SC2034 # read by the cases of tests/table.sh
CASE_PATH=$(dirname "$TOOL")

# The stock image: 16 KiB of code at 8000-BFFD, its sum at BFFE high byte
# first, and 16 KiB of erased flash from C000. Given bytes (as OFFSET=HEX
# words, image offsets) are laid over it first, and the sum made over the
# result: the image the whole job must leave, worked out apart from the
# tools under test.
image() {
  perl -e '
    my $img = join "", map { chr(($_ * 7 + 3) & 0xFF) } 0 .. 0x3FFD;
    $img .= "\0\0" . ("\xFF" x 0x4000);
    for (@ARGV) {
      my ($at, $hex) = split /=/;
      substr($img, hex($at), length($hex) / 2) = pack "H*", $hex;
    }
    my $sum = 0;
    $sum += ord for split //, substr($img, 0, 0x3FFE);
    substr($img, 0x3FFE, 2) = pack "n", $sum & 0xFFFF;
    print $img;' "$@"
}

L='sum=8000-BFFD,at=BFFE'
SOURCE='\t.sect .hook,"ax"\n\tjsr\t0xC000\n\t.sect .routine,"ax"\n\tldaa\t0x1030\n\tanda\t#0x0F\n\trts\n\t.sect .table,"a"\n\t.byte\t0x42\n'
LINK='-e 0 --section-start=.hook=0x9000 --section-start=.routine=0xC000 --section-start=.table=0xA000'

case_ "an assembled hook patch: -o with --sum and --undo, then the undo, every byte checked"
text patch.s "$SOURCE"
run 0 "m68hc11-as -o patch.o patch.s && m68hc11-ld $LINK -o patch.elf patch.o"
run 0 'm68hc11-objcopy -O srec patch.elf patch.s19'
# An S0 header, S1 records and an S9: the form the tool reads.
run 0 "cut -c1-2 patch.s19 | sort -u | tr '\\n' ' '" 'S0 S1 S9 '
run 0 "$(declare -f image); image >ecm.bin && cp ecm.bin stock.bin"
run 0 "$(declare -f image); image 1000=BDC000 2000=42 4000=B61030840F39 >want.bin"
# The hook site and the table byte are in use: accepted there, and only there.
A='--accept overwrites-used@9000-9002 --accept overwrites-used@A000-A000'
run 0 "tesvarn-check --free FF $A --sum $L --undo undo.s19 -o new.bin patch.s19 0x8000 ecm.bin"
has '  overwrites-used (accepted): 4 bytes written over bytes that were not 0xFF: 0x9000-0x9002, 0xA000'
same new.bin want.bin
same ecm.bin stock.bin
run 0 "tesvarn-sum $L 0x8000 new.bin"
run 0 'tesvarn undo.s19 0x8000 new.bin'
same new.bin stock.bin
case_ "an assembled patch over a site not accepted: nothing written, the overlap named"
text patch.s "$SOURCE"
run 0 "m68hc11-as -o patch.o patch.s && m68hc11-ld $LINK -o patch.elf patch.o"
run 0 'm68hc11-objcopy -O srec patch.elf patch.s19'
run 0 "$(declare -f image); image >ecm.bin"
run 1 "tesvarn-check --free FF --accept overwrites-used@9000-9002 --sum $L -o new.bin patch.s19 0x8000 ecm.bin"
has '  overwrites-used: 1 byte written over bytes that were not 0xFF: 0xA000; 3 more at accepted addresses'
gone new.bin
table_end
