# The tool's fixed texts, as the shell tables compare them (printf %b
# escapes). The banner's version is the project's: v2.00 for 2.0.0.
#
#   usage: source tests/texts.sh   (sets B, U and D)
# shellcheck shell=bash
texts_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
IFS=. read -r texts_major texts_minor _ < <(
  sed -n 's/^project(tesvarn VERSION \([0-9.]*\).*/\1/p' "$texts_root/CMakeLists.txt")
[[ -n $texts_major && -n $texts_minor ]] || {
  echo "tests/texts.sh: no project version in $texts_root/CMakeLists.txt" >&2
  return 1
}
# shellcheck disable=SC2034 # B, U and D are for the tables that source this
{
  B="$(printf 'Tesvarn, v%d.%02d' "$texts_major" "$texts_minor")"'\n\nPatches an ECM bin from an assembler .S19 file\n\n'
  U='Enter as:\n\n\t tesvarn patch.s19 0xOffSet file2bepatched.bin\n\n'
  D='\nDone. . .\n'
}
unset texts_root texts_major texts_minor
