#!/usr/bin/env bash
# Replays tesvarn's end-to-end table (tests/e2e_cases.sh) through
# tesvarn-check: for every row that the files' names and bytes decide, the
# report (--json) must give the row's exit status and standard output, byte
# for byte, as tesvarn's, and neither input may change, in its bytes or its
# times. Rows that depend on more than names and bytes are skipped, each
# with its reason: their own standard streams, set-up code that limits the
# process or makes FIFOs, and devices or descriptors named as files.
#
#   usage: tests/check_replay.sh TESVARN-CHECK [PATTERN]
#
# PATTERN, E2E_KEEP, E2E_RUNNER and E2E_PLATFORM as for tests/e2e.sh.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" replay "$@" || exit 1

# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
# shellcheck disable=SC2034 # used by the rows
{
  S0='S00600004844521B\n'
  S9='S9030000FC\n'
}

# shellcheck disable=SC2206,SC2034 # the runner's words; started by tests/table.sh
ROW_COMMAND=($RUNNER "$TOOL" --json --)
ROW_INPUTS=fingerprint
warm_runner

# The report's "status" and "output", the output's bytes as they were:
# \udcXX stands for the byte XX that is not UTF-8.
report_field() {
  perl -e '
    local $/; my $j = <STDIN>;
    my ($status) = $j =~ /"status":(null|\d+)/ or exit 1;
    if ($ARGV[0] eq "status") { print $status; exit 0; }
    my ($s) = $j =~ /"output":"((?:[^"\\]|\\.)*)"/ or exit 1;
    my $out = "";
    while ($s =~ /\G(?:\\u([0-9a-fA-F]{4})(?:\\u(d[c-f][0-9a-f]{2}))?|\\(.)|([^\\]+))/gc) {
      if (defined $1) {
        my $c = hex $1;
        if ($c >= 0xDC80 && $c <= 0xDCFF) { $out .= chr($c - 0xDC00); }
        else {
          if ($c >= 0xD800 && $c <= 0xDBFF && defined $2) {
            $c = 0x10000 + (($c - 0xD800) << 10) + (hex($2) - 0xDC00);
          }
          my $u = chr($c); utf8::encode($u); $out .= $u;
          if ($c < 0x10000 && defined $2) { my $d = hex $2; $out .= chr($d - 0xDC00); }
        }
      } elsif (defined $3) {
        my %e = ("n" => "\n", "r" => "\r", "t" => "\t", "b" => "\b", "f" => "\f");
        $out .= exists $e{$3} ? $e{$3} : $3;
      } else { $out .= $4; }
    }
    binmode STDOUT; print $out;' "$1"
}

row_skip() {
  if [[ -n $4 ]]; then
    echo "standard streams of its own"
  elif [[ $3 =~ ulimit\ -f|mkfifo|exec ]]; then
    echo "a file-size limit or a FIFO made before the run"
  elif [[ $2 =~ /dev/|/proc/ ]]; then
    echo "a device or a descriptor named as a file"
  fi
}

# The report's status and tesvarn's output in it, in place of the check's.
row_output() {
  mv got.out got.json
  report_field status <got.json || echo " no report;" >>problems
  report_field output <got.json >got.out || echo " no output in the report;" >>problems
  [[ $1 == 0 || $1 == 1 ]] || echo " tesvarn-check exited $1;" >>problems
}

t() { row "$1" "$2" "$3" "$4" "$5" "$6" =; }

# shellcheck source=tests/e2e_cases.sh
source "$HERE/e2e_cases.sh"

table_end
