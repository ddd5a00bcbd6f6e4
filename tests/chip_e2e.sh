#!/usr/bin/env bash
# End-to-end cases of tesvarn-chip: each row runs the real tool in a scratch
# folder of its own (tests/made_rows.sh says what it compares).
#
#   usage: tests/chip_e2e.sh TOOL [PATTERN]
#
# PATTERN (an extended regular expression) runs only the rows whose WHY it
# matches. E2E_KEEP=1 keeps the scratch folder of every row that fails.
# E2E_RUNNER runs the tool through a command (wine for the Windows build);
# E2E_PLATFORM=windows expects every LF of standard output as CR LF and
# skips the rows marked posix_only.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" chip-e2e "$@" || exit 1
# shellcheck source=tests/hex.sh
source "$HERE/hex.sh" || exit 1
# shellcheck disable=SC2034 # read by made_rows.sh
NAME_SHOWN=tesvarn-chip
# shellcheck source=tests/made_rows.sh
source "$HERE/made_rows.sh" || exit 1
# shellcheck source=tests/chip_cases.sh
source "$HERE/chip_cases.sh"
summary
