#!/usr/bin/env bash
# End-to-end cases: each row runs the real tool in a scratch folder of its own
# and compares its standard output byte for byte, its exit status and the
# image's bytes afterwards.
#
#   usage: tests/e2e.sh TOOL [PATTERN]
#
# PATTERN (an extended regular expression) runs only the rows whose WHY it
# matches: tests/e2e.sh build/dev/tesvarn 'FIFO'. Rows keep their numbers,
# and so their folders, whichever run. E2E_KEEP=1 keeps the scratch folder of
# every row that fails (and only those), and names it.
# E2E_RUNNER runs the tool through a command (wine for the Windows build);
# E2E_PLATFORM=windows expects every LF of standard output as CR LF, as a
# DOS console program writes it, and skips the rows marked posix_only.
# E2E_PLATFORM=node is the WebAssembly build under node, on the host's file
# system: it skips the rows marked native_only.
#
# A row:  t WHY ARGS S19 IMAGE STDOUT STATUS AFTER, with the markers
# posix_only, native_only, before and streams: tests/table.sh says what each
# field and marker means. The tool never writes its S-record file: every row
# checks that in.s19 (when it is a file) has its bytes of before the run.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" e2e "$@" || exit 1

# The texts the rows of e2e_cases.sh are made of: B, U and D.
# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
S0='S00600004844521B\n'
S9='S9030000FC\n'

# The first start of some runners sets itself up, noisily: not in a row.
# After it the tool must answer with its banner; a runner that cannot start
# it fails the table here, plainly, not as a wrong result in every row.
if [[ -n $RUNNER ]]; then
  warm_runner
  started=$($RUNNER "$TOOL" 2>"$SCRATCH/start.err" </dev/null | head -c 200) || true
  if [[ $started != Tesvarn,* ]]; then
    printf 'could not start the tool through %s: it printed "%s", and on standard error:\n%s\n' \
      "$RUNNER" "$started" "$(head -c 2000 "$SCRATCH/start.err")"
    exit 1
  fi
fi

t() { row "$@"; }

[[ -f $HERE/e2e_cases.sh ]] || { echo "no case file: $HERE/e2e_cases.sh"; exit 1; }
# shellcheck source=e2e_cases.sh
source "$HERE/e2e_cases.sh"

table_end
