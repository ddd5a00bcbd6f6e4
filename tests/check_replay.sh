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
# shellcheck source=tests/check_lib.sh
source "$HERE/check_lib.sh" || exit 1
# shellcheck disable=SC2034 # used by the rows
{
  S0='S00600004844521B\n'
  S9='S9030000FC\n'
}

# shellcheck disable=SC2034 # expanded by the eval that starts the tool
RUNNER=${E2E_RUNNER:-}
PLATFORM=${E2E_PLATFORM:-posix}
passed=0 failed=0 skipped=0 n=0 only="" native="" before="" streams=""
# shellcheck disable=SC2034 # expanded by the eval that starts the tool
{ GUARD=""; command -v timeout >/dev/null && GUARD="timeout -k 10 120"; }

# The first start of some runners (wine) sets itself up, noisily: not in a
# row.
[[ -n $RUNNER ]] && { $RUNNER "$TOOL" >/dev/null 2>&1 </dev/null || true; }

posix_only() { only=$1; }
native_only() { native=$1; }
before() { before=$1; }
streams() { streams=$1; }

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

t() {
  local why=$1 args=$2 s19=$3 image=$4 out=$5 status=$6
  local dir=$SCRATCH/$((++n)) problems="" setup=$before redirs=$streams skip=""
  [[ -n $only && $PLATFORM != posix ]] && skip=$only
  [[ -n $native && $PLATFORM == node ]] && skip=$native
  [[ -n $redirs ]] && skip="standard streams of its own"
  [[ $setup =~ ulimit\ -f|mkfifo|exec ]] && skip="a file-size limit or a FIFO made before the run"
  [[ $args =~ /dev/|/proc/ ]] && skip="a device or a descriptor named as a file"
  only="" native="" before="" streams=""
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  if [[ -n $skip ]]; then
    printf 'skip %d: %s: %s\n' "$n" "$why" "$skip"
    ((skipped++))
    return
  fi
  mkdir "$dir"
  case $s19 in
  @dir) mkdir "$dir/in.s19" ;;
  \<*) cp "$ROOT/${s19#<}" "$dir/in.s19" ;;
  *) printf '%b' "$s19" >"$dir/in.s19" ;;
  esac
  [[ $image != - ]] && hex "$image" >"$dir/img.bin"
  if [[ $PLATFORM == windows ]]; then
    printf '%b' "$out" | perl -pe 's/\n/\r\n/g' >"$dir/want.out"
  else
    printf '%b' "$out" >"$dir/want.out"
  fi
  # The inputs as the set-up leaves them (its links change a file's
  # times); a run within the same tick of the clock would hide a write.
  (cd "$dir" && eval "$setup" && { fingerprint in.s19 && fingerprint img.bin; } >before.txt &&
    sleep 0.01 && eval "set -- $args" &&
    eval "exec \$GUARD \$RUNNER \"\$TOOL\" --json -- \"\$@\" >got.json 2>got.err </dev/null")
  local exit=$?

  local got_status
  got_status=$(report_field status <"$dir/got.json") || problems+=" no report;"
  report_field output <"$dir/got.json" >"$dir/got.out" || problems+=" no output in the report;"
  [[ $exit == 0 || $exit == 1 ]] || problems+=" tesvarn-check exited $exit;"
  [[ $got_status == "$status" ]] || problems+=" status $got_status, not $status;"
  cmp -s "$dir/want.out" "$dir/got.out" ||
    problems+=" output differs ($(cmp "$dir/want.out" "$dir/got.out" 2>&1 | head -n 1));"
  [[ -s $dir/got.err ]] && problems+=" wrote to standard error;"
  [[ $(cd "$dir" && fingerprint in.s19 && fingerprint img.bin) == "$(cat "$dir/before.txt")" ]] ||
    problems+=" an input changed, in its bytes or its times;"

  if [[ -z $problems ]]; then
    ((passed++))
    [[ -n $KEEP ]] && rm -rf "$dir"
  else
    ((failed++))
    printf 'FAIL %d: %s:%s\n' "$n" "$why" "$problems"
    printf '  command: tesvarn-check --json -- %s\n' "$args"
    [[ -n $KEEP ]] && printf '  kept: %s\n' "$dir"
    if ! cmp -s "$dir/want.out" "$dir/got.out"; then
      printf '  want:\n'; od -c "$dir/want.out" | sed 's/^/    /'
      printf '  got:\n'; od -c "$dir/got.out" | sed 's/^/    /'
    fi
    [[ -s $dir/got.err ]] && head -c 2000 "$dir/got.err" | sed 's/^/    /'
  fi
}

# shellcheck source=tests/e2e_cases.sh
source "$HERE/e2e_cases.sh"

printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
((passed + failed > 0)) || { echo "no row ran"; exit 1; }
((failed == 0))
