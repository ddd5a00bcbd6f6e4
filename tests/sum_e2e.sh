#!/usr/bin/env bash
# End-to-end cases of tesvarn-sum: each row runs the real tool in a scratch
# folder of its own and compares its standard output byte for byte, its exit
# status and the image's bytes afterwards; an image said to be unchanged
# must also keep its modification time (nothing written, not even the same
# bytes again).
#
#   usage: tests/sum_e2e.sh TOOL [PATTERN]
#
# PATTERN (an extended regular expression) runs only the rows whose WHY it
# matches. E2E_KEEP=1 keeps the scratch folder of every row that fails.
# E2E_RUNNER runs the tool through a command (wine for the Windows build);
# E2E_PLATFORM=windows expects every LF of standard output as CR LF and
# skips the rows marked posix_only.
#
# A row:  t WHY ARGS IMAGE STDOUT STATUS AFTER, as a row of tests/table.sh
# with no S-record file; its markers posix_only, before (a `before` that exits
# 77 skips its row: a check that only binds a user other than root, run as
# root) and streams.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" sum-e2e "$@" || exit 1

# An image said to be unchanged keeps its time too.
ROW_INPUTS="times"
warm_runner

t() { row "$1" "$2" - "$3" "$4" "$5" "$6"; }

# shellcheck source=tests/sum_cases.sh
source "$HERE/sum_cases.sh"

table_end
