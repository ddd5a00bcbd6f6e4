#!/usr/bin/env bash
# The whole job, command after command, as a user runs it: tesvarn-check
# and the commands it offers (its try: lines, run exactly as printed),
# tesvarn, tesvarn-sum, each checked for its status, its exact standard
# output where that is the point, and the bytes of every file after it.
#
#   usage: tests/wholejob.sh BUILD-DIR [PATTERN]
#
# BUILD-DIR holds tesvarn, tesvarn-check and tesvarn-sum, which come first
# on PATH for every command. PATTERN runs only the cases whose WHY it
# matches; E2E_KEEP=1 keeps the folders of the cases that fail.
#
# The cases (tests/wholejob_cases.sh) are cases of tests/table.sh: case_,
# then its steps, which that file lists.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" wholejob "$1/tesvarn-check" "${2:-}" || exit 1
# shellcheck disable=SC2034 # read by the cases of tests/table.sh
CASE_PATH=$(dirname "$TOOL")
# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1

# shellcheck source=tests/wholejob_cases.sh
source "$HERE/wholejob_cases.sh"
table_end
