# shellcheck shell=bash
# What the end-to-end tables share: the tool by its full path, the tests'
# and the repository's folders, the pattern that picks rows, and a scratch
# folder of NAME that is removed at the end, unless E2E_KEEP keeps it for
# the rows that failed (the table counts them in `failed`).
#
#   usage: source tests/table.sh NAME TOOL [PATTERN]
#          (sets TOOL, HERE, ROOT, PATTERN, KEEP and SCRATCH)
# shellcheck disable=SC2034 # for the tables that source this
{
  TOOL=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  ROOT=$(dirname "$HERE")
  PATTERN=${3:-}
  KEEP=${E2E_KEEP:-}
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-$1.XXXXXX")
}
# shellcheck disable=SC2317,SC2154 # run by the trap; each table counts failed
cleanup() { [[ -n $KEEP && $failed -gt 0 ]] || rm -rf "$SCRATCH"; }
trap cleanup EXIT
