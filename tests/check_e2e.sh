#!/usr/bin/env bash
# tesvarn-check's own end-to-end rows (tests/check_cases.sh): each runs the
# real binary in a scratch folder of its own and compares its standard
# output byte for byte and its exit status, and checks that neither input
# changed, in its bytes or its times.
#
#   usage: tests/check_e2e.sh TESVARN-CHECK [PATTERN]
#
# PATTERN runs only the rows whose WHY it matches; E2E_KEEP=1 keeps the
# scratch folders of the rows that fail; CHECK_SHOW=DIR keeps what each row
# printed and its status there (N.out, N.status), to write a new row from.
#
# A row:  c WHY ARGS S19 IMAGE STDOUT STATUS, as a row of tests/table.sh
# whose inputs never change; its markers before and streams.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" check "$@" || exit 1
SHOW=${CHECK_SHOW:-}

# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
# The project version, which the JSON report names: the rows take it from
# CMakeLists.txt, so that a version bump changes none of them.
# shellcheck disable=SC2034 # for the rows of check_cases.sh
V=$(sed -n 's/^project(tesvarn VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

# NO_COLOR is unset: no terminal, no colour all the same.
# shellcheck disable=SC2034 # started by the runner of tests/table.sh
ROW_COMMAND=(env -u NO_COLOR "$TOOL")
ROW_INPUTS=fingerprint

# What each row printed and its status, kept for CHECK_SHOW.
row_output() {
  if [[ -n $SHOW ]]; then
    cp got.out "$SHOW/$n.out"
    echo "$1" >"$SHOW/$n.status"
  fi
  echo "$1"
}

c() { row "$1" "$2" "$3" "$4" "$5" "$6" =; }

# shellcheck source=tests/check_cases.sh
source "$HERE/check_cases.sh"

table_end
