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
# A row:  t WHY ARGS S19 IMAGE STDOUT STATUS AFTER
#   ARGS    the command line, as shell words (in.s19 and img.bin are the files)
#   S19     the bytes of in.s19, with printf %b escapes; @dir makes it a folder
#   IMAGE   img.bin before the run, as hex bytes (AA 00*15 = AA then 15 zeros),
#           or - for no image file
#           (S19, IMAGE and AFTER may also be <FILE, a file of the repository)
#   STDOUT  the exact standard output, with printf %b escapes
#   STATUS  the exit status
#   AFTER   img.bin after the run, as hex bytes; = for unchanged, - for absent;
#           "@at POS HEX": the first bytes unchanged, HEX at POS, nothing after
# The tool never writes its S-record file: every row checks that in.s19 (when
# it is a file) has its bytes of before the run.
# Before a row, `posix_only WHY` marks it as holding only on POSIX systems,
# `native_only WHY` as not holding for the WebAssembly build under node;
# `before CODE` runs shell code in the row's folder right before the tool
# (ulimit, mkfifo, descriptors to hold open); `streams REDIRECTIONS` applies
# redirections to the tool after the usual ones (<&- closes its standard
# input). Every run has a generous timeout as a guard against a hang: a tool
# that never ends fails its row, it is no timing check.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" e2e "$@" || exit 1

# The texts the rows of e2e_cases.sh are made of: B, U and D.
# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
S0='S00600004844521B\n'
S9='S9030000FC\n'

RUNNER=${E2E_RUNNER:-}
PLATFORM=${E2E_PLATFORM:-posix}
passed=0 failed=0 skipped=0 n=0 only="" native="" before="" streams=""
# shellcheck disable=SC2034 # expanded by the eval that starts the tool
{ GUARD=""; command -v timeout >/dev/null && GUARD="timeout -k 10 120"; }

# The first start of some runners sets itself up, noisily: not in a row.
# After it the tool must answer with its banner; a runner that cannot start
# it fails the table here, plainly, not as a wrong result in every row.
if [[ -n $RUNNER ]]; then
  $RUNNER "$TOOL" >/dev/null 2>&1 </dev/null || true
  started=$($RUNNER "$TOOL" 2>"$SCRATCH/start.err" </dev/null | head -c 200) || true
  if [[ $started != Tesvarn,* ]]; then
    printf 'could not start the tool through %s: it printed "%s", and on standard error:\n%s\n' \
      "$RUNNER" "$started" "$(head -c 2000 "$SCRATCH/start.err")"
    exit 1
  fi
fi

posix_only() { only=$1; }
native_only() { native=$1; }
before() { before=$1; }
streams() { streams=$1; }

# hex: the bytes of a listing such as "AA 00*3 FF".
# shellcheck source=tests/hex.sh
source "$HERE/hex.sh" || exit 1

t() {
  local why=$1 args=$2 s19=$3 image=$4 out=$5 status=$6 after=$7
  local dir=$SCRATCH/$((++n)) got problems="" setup=$before redirs=$streams
  local skip=""
  # node reaches the host's file system: a POSIX one where the table runs.
  [[ -n $only && $PLATFORM != posix && $PLATFORM != node ]] && skip=$only
  [[ -n $native && $PLATFORM == node ]] && skip=$native
  only="" native="" before="" streams=""
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  if [[ -n $skip ]]; then
    printf 'skip %d on %s: %s: %s\n' "$n" "$PLATFORM" "$why" "$skip"
    ((skipped++))
    return
  fi
  mkdir "$dir"
  case $s19 in
  @dir) mkdir "$dir/in.s19" ;;
  \<*) cp "$ROOT/${s19#<}" "$dir/in.s19" ;;
  *) printf '%b' "$s19" >"$dir/in.s19" ;;
  esac
  [[ -f $dir/in.s19 ]] && cp "$dir/in.s19" "$dir/want.s19"
  [[ $image != - ]] && hex "$image" >"$dir/img.bin"
  if [[ $PLATFORM == windows ]]; then
    printf '%b' "$out" | perl -pe 's/\n/\r\n/g' >"$dir/want.out"
  else
    printf '%b' "$out" >"$dir/want.out"
  fi
  case $after in
  =) cp "$dir/img.bin" "$dir/want.bin" ;;
  -) ;;
  @at\ *) cp "$dir/img.bin" "$dir/before.bin" ;;
  *) hex "$after" >"$dir/want.bin" ;;
  esac

  (cd "$dir" && eval "$setup" && eval "set -- $args" &&
    eval "exec \$GUARD \$RUNNER \"\$TOOL\" \"\$@\" >got.out 2>got.err </dev/null $redirs")
  got=$?

  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  cmp -s "$dir/want.out" "$dir/got.out" ||
    problems+=" standard output differs ($(cmp "$dir/want.out" "$dir/got.out" 2>&1 | head -n 1));"
  [[ -s $dir/got.err ]] && problems+=" wrote to standard error;"
  [[ -f $dir/want.s19 ]] && ! cmp -s "$dir/want.s19" "$dir/in.s19" &&
    problems+=" the S-record file changed ($(cmp "$dir/want.s19" "$dir/in.s19" 2>&1 | head -n 1));"
  if [[ $after == - ]]; then
    [[ -e $dir/img.bin ]] && problems+=" an image was created;"
  elif [[ $after == @at\ * ]]; then
    local pos bytes
    read -r _ pos bytes <<<"$after"
    hex "$bytes" >"$dir/want.tail"
    cmp -s -n "$(stat -c %s "$dir/before.bin")" "$dir/before.bin" "$dir/img.bin" ||
      problems+=" the first bytes changed;"
    [[ $(stat -c %s "$dir/img.bin") == $((pos + $(stat -c %s "$dir/want.tail"))) ]] ||
      problems+=" image size differs;"
    cmp -s -i "$pos:0" "$dir/img.bin" "$dir/want.tail" ||
      problems+=" bytes from $pos differ ($(cmp -i "$pos:0" "$dir/img.bin" "$dir/want.tail" 2>&1 | head -n 1));"
  else
    cmp -s "$dir/want.bin" "$dir/img.bin" ||
      problems+=" image differs ($(cmp "$dir/want.bin" "$dir/img.bin" 2>&1 | head -n 1));"
  fi

  # A failed row with nothing on standard output, not even the banner: the
  # runner (wine, node, an emulator) did not start the tool, or lost it.
  [[ -n $problems && -n $RUNNER && ! -s $dir/got.out ]] &&
    problems+=" nothing on standard output: $RUNNER may not have started the tool;"
  if [[ -z $problems ]]; then
    ((passed++))
    [[ -n $KEEP ]] && rm -rf "$dir"
  else
    ((failed++))
    printf 'FAIL %d: %s:%s\n' "$n" "$why" "$problems"
    printf '  command: tesvarn %s\n' "$args"
    [[ -n $KEEP ]] && printf '  kept: %s\n' "$dir"
    if ! cmp -s "$dir/want.out" "$dir/got.out"; then
      printf '  want:\n'; od -c "$dir/want.out" | sed 's/^/    /'
      printf '  got:\n'; od -c "$dir/got.out" | sed 's/^/    /'
    fi
    if [[ -s $dir/got.err ]]; then
      printf '  standard error:\n'; head -c 2000 "$dir/got.err" | sed 's/^/    /'
    fi
    if [[ -f $dir/want.bin ]] && ! cmp -s "$dir/want.bin" "$dir/img.bin"; then
      printf '  image want / got:\n'
      od -A x -t x1 "$dir/want.bin" | sed 's/^/    /'
      od -A x -t x1 "$dir/img.bin" 2>&1 | sed 's/^/    /'
    fi
  fi
}

[[ -f $HERE/e2e_cases.sh ]] || { echo "no case file: $HERE/e2e_cases.sh"; exit 1; }
# shellcheck source=e2e_cases.sh
source "$HERE/e2e_cases.sh"

printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
((passed + failed > 0)) || { echo "no row ran"; exit 1; }
((failed == 0))
