# The tool's fixed texts, as the shell tables compare them (printf %b
# escapes). The banner's "v2.00" is part of the fixed output, whatever the
# project version: a release that printed another would break the scripts
# that look for it.
#
#   usage: source tests/texts.sh   (sets B, U and D)
# shellcheck shell=bash
# shellcheck disable=SC2034 # B, U and D are for the tables that source this
{
  B='Tesvarn, v2.00\n\nPatches an ECM bin from an assembler .S19 file\n\n'
  U='Enter as:\n\n\t tesvarn patch.s19 0xOffSet file2bepatched.bin\n\n'
  D='\nDone. . .\n'
}
