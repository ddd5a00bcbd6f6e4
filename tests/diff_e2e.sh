#!/usr/bin/env bash
# End-to-end cases of tesvarn-diff: each row runs the real tool in a scratch
# folder of its own, and compares its standard output byte for byte, its
# exit status, the file it makes, and every input afterwards (bytes and
# modification time: an input is never written, not even with its own
# bytes); no other file may be left in the folder.
#
#   usage: tests/diff_e2e.sh TOOL [PATTERN]
#
# PATTERN (an extended regular expression) runs only the rows whose WHY it
# matches. E2E_KEEP=1 keeps the scratch folder of every row that fails.
# E2E_RUNNER runs the tool through a command (wine for the Windows build);
# E2E_PLATFORM=windows expects every LF of standard output as CR LF and
# skips the rows marked posix_only.
#
# A row:  t WHY ARGS FILES STDOUT STATUS MADE, a row of tests/table.sh with
# ROW_INPUTS=named: FILES its inputs (NAME=HEX items separated by |, or -),
# MADE the file made (NAME=HEX or NAME=%TEXT, or -); its markers
# posix_only, before (exit 77 skips the row) and streams.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" diff-e2e "$@" || exit 1

ROW_INPUTS=named
warm_runner

t() { row "$1" "$2" - "$3" "$4" "$5" "$6"; }

# shellcheck source=tests/diff_cases.sh
source "$HERE/diff_cases.sh"

table_end
