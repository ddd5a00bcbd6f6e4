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
# A row:  t WHY ARGS IMAGE STDOUT STATUS AFTER
#   ARGS    the command line, as shell words (img.bin is the image)
#   IMAGE   img.bin before the run, as hex bytes (see tests/hex.sh), or -
#           for no image file
#   STDOUT  the exact standard output, with printf %b escapes
#   STATUS  the exit status
#   AFTER   img.bin after the run, as hex bytes; = for unchanged, bytes and
#           time; - for absent
# Before a row, `posix_only WHY`, `before CODE` and `streams REDIRECTIONS`
# work as in tests/e2e.sh; a `before` that exits 77 skips its row (a check
# that only binds a user other than root, run as root).
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" sum-e2e "$@" || exit 1

# shellcheck source=tests/hex.sh
source "$HERE/hex.sh" || exit 1

# shellcheck disable=SC2034
RUNNER=${E2E_RUNNER:-}
PLATFORM=${E2E_PLATFORM:-posix}
passed=0 failed=0 skipped=0 n=0 only="" before="" streams=""
# shellcheck disable=SC2034 # expanded by the eval that starts the tool
{ GUARD=""; command -v timeout >/dev/null && GUARD="timeout -k 10 120"; }
OLD=200101010000 # the time given to every image before its row

# The first start of some runners sets itself up, noisily: not in a row.
[[ -n $RUNNER ]] && { $RUNNER "$TOOL" >/dev/null 2>&1 </dev/null || true; }

posix_only() { only=$1; }
before() { before=$1; }
streams() { streams=$1; }

t() {
  local why=$1 args=$2 image=$3 out=$4 status=$5 after=$6
  local dir=$SCRATCH/$((++n)) got problems="" setup=$before redirs=$streams skip=""
  [[ -n $only && $PLATFORM != posix ]] && skip=$only
  only="" before="" streams=""
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  if [[ -n $skip ]]; then
    printf 'skip %d on %s: %s: %s\n' "$n" "$PLATFORM" "$why" "$skip"
    ((skipped++))
    return
  fi
  mkdir "$dir"
  if [[ $image != - ]]; then
    hex "$image" >"$dir/img.bin"
    touch -t "$OLD" "$dir/img.bin"
  fi
  if [[ $PLATFORM == windows ]]; then
    printf '%b' "$out" | perl -pe 's/\n/\r\n/g' >"$dir/want.out"
  else
    printf '%b' "$out" >"$dir/want.out"
  fi
  case $after in
  =) cp -p "$dir/img.bin" "$dir/want.bin" ;;
  -) ;;
  *) hex "$after" >"$dir/want.bin" ;;
  esac

  (cd "$dir" && eval "$setup" && eval "set -- $args" &&
    eval "exec \$GUARD \$RUNNER \"\$TOOL\" \"\$@\" >got.out 2>got.err </dev/null $redirs")
  got=$?
  # A setup that exits 77 found the machine unfit for the row.
  if [[ $got == 77 && ! -e $dir/got.out ]]; then
    printf 'skip %d: %s: the machine cannot set it up\n' "$n" "$why"
    ((skipped++))
    return
  fi

  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  cmp -s "$dir/want.out" "$dir/got.out" ||
    problems+=" standard output differs ($(cmp "$dir/want.out" "$dir/got.out" 2>&1 | head -n 1));"
  [[ -s $dir/got.err ]] && problems+=" wrote to standard error;"
  if [[ $after == - ]]; then
    [[ -e $dir/img.bin ]] && problems+=" an image was created;"
  else
    cmp -s "$dir/want.bin" "$dir/img.bin" ||
      problems+=" image differs ($(cmp "$dir/want.bin" "$dir/img.bin" 2>&1 | head -n 1));"
    [[ $after == = && $(stat -c %Y "$dir/img.bin") != $(stat -c %Y "$dir/want.bin") ]] &&
      problems+=" the image was written to;"
  fi

  if [[ -z $problems ]]; then
    ((passed++))
    [[ -n $KEEP ]] && rm -rf "$dir"
  else
    ((failed++))
    printf 'FAIL %d: %s:%s\n' "$n" "$why" "$problems"
    printf '  command: tesvarn-sum %s\n' "$args"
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
      od -A x -t x1 "$dir/want.bin" | head -n 20 | sed 's/^/    /'
      od -A x -t x1 "$dir/img.bin" 2>&1 | head -n 20 | sed 's/^/    /'
    fi
  fi
}

# shellcheck source=tests/sum_cases.sh
source "$HERE/sum_cases.sh"

printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
((passed + failed > 0)) || { echo "no row ran"; exit 1; }
((failed == 0))
