# shellcheck shell=bash
# The row of the end-to-end tables of tesvarn-chip and tesvarn-diff, which
# read files and make at most one: each row runs the real tool in a scratch
# folder of its own and compares its standard output byte for byte, its
# exit status, the file it makes, and every input afterwards (bytes and
# modification time: an input is never written, not even with its own
# bytes); no other file may be left in the folder.
#
# A row:  t WHY ARGS FILES STDOUT STATUS MADE
#   ARGS    the command line, as shell words
#   FILES   the inputs, NAME=HEX items (tests/hex.sh) separated by |; - for none
#   STDOUT  the exact standard output, with printf %b escapes
#   STATUS  the exit status
#   MADE    the file made, NAME=HEX or NAME=%TEXT (printf %b escapes); - for none
# Before a row, `posix_only WHY`, `before CODE` (run in the folder first;
# exit 77 skips the row) and `streams REDIRECTIONS` work as in tests/e2e.sh.
# Sourced after tests/table.sh and tests/hex.sh, with NAME_SHOWN the
# command's name for the failures.

# shellcheck disable=SC2034
RUNNER=${E2E_RUNNER:-}
PLATFORM=${E2E_PLATFORM:-posix}
passed=0 failed=0 skipped=0 n=0 only="" before="" streams=""
# shellcheck disable=SC2034 # expanded by the eval that starts the tool
{ GUARD=""; command -v timeout >/dev/null && GUARD="timeout -k 10 120"; }
OLD=200101010000 # the time given to every input before its row

# The first start of some runners sets itself up, noisily: not in a row.
[[ -n $RUNNER ]] && { $RUNNER "$TOOL" >/dev/null 2>&1 </dev/null || true; }

posix_only() { only=$1; }
before() { before=$1; }
streams() { streams=$1; }

# The names in a folder, one a line, sorted.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }

# want_bytes LISTING: the bytes of HEX or of %TEXT.
want_bytes() {
  if [[ $1 == %* ]]; then printf '%b' "${1#%}"; else hex "$1"; fi
}

t() {
  local why=$1 args=$2 files=$3 out=$4 status=$5 made=$6
  local dir=$SCRATCH/$((++n)) got problems="" setup=$before redirs=$streams skip="" item name
  local -a inputs=()
  [[ -n $only && $PLATFORM != posix ]] && skip=$only
  only="" before="" streams=""
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  if [[ -n $skip ]]; then
    printf 'skip %d on %s: %s: %s\n' "$n" "$PLATFORM" "$why" "$skip"
    ((skipped++))
    return
  fi
  mkdir -p "$dir/work" "$dir/want"
  if [[ $files != - ]]; then
    IFS='|' read -ra inputs <<<"$files"
    for item in "${inputs[@]}"; do
      name=${item%%=*}
      hex "${item#*=}" >"$dir/work/$name"
      touch -t "$OLD" "$dir/work/$name"
      cp -p "$dir/work/$name" "$dir/want/$name"
    done
  fi
  if [[ $PLATFORM == windows ]]; then
    printf '%b' "$out" | perl -pe 's/\n/\r\n/g' >"$dir/want.out"
  else
    printf '%b' "$out" >"$dir/want.out"
  fi
  [[ $made != - ]] && want_bytes "${made#*=}" >"$dir/want/${made%%=*}"

  (cd "$dir/work" && eval "$setup" && eval "set -- $args" &&
    eval "exec \$GUARD \$RUNNER \"\$TOOL\" \"\$@\" >../got.out 2>../got.err </dev/null $redirs")
  got=$?
  if [[ $got == 77 && ! -e $dir/got.out ]]; then
    printf 'skip %d: %s: the machine cannot set it up\n' "$n" "$why"
    ((skipped++))
    return
  fi

  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  cmp -s "$dir/want.out" "$dir/got.out" ||
    problems+=" standard output differs ($(cmp "$dir/want.out" "$dir/got.out" 2>&1 | head -n 1));"
  [[ -s $dir/got.err ]] && problems+=" wrote to standard error;"
  for name in "$dir"/want/*; do
    [[ -e $name ]] || continue
    name=${name##*/}
    cmp -s "$dir/want/$name" "$dir/work/$name" ||
      problems+=" $name differs ($(cmp "$dir/want/$name" "$dir/work/$name" 2>&1 | head -n 1));"
  done
  for item in "${inputs[@]}"; do
    name=${item%%=*}
    [[ -e $dir/work/$name && $(stat -c %Y "$dir/work/$name") != $(stat -c %Y "$dir/want/$name") ]] &&
      problems+=" the input $name was written to;"
  done
  # A setup's own files are the row's business; the tool leaves none.
  [[ -z $setup ]] && [[ $(names "$dir/work") != $(names "$dir/want") ]] &&
    problems+=" files left: $(names "$dir/work" | tr '\n' ' ');"

  if [[ -z $problems ]]; then
    ((passed++))
    [[ -n $KEEP ]] && rm -rf "$dir"
  else
    ((failed++))
    printf 'FAIL %d: %s:%s\n' "$n" "$why" "$problems"
    printf '  command: %s %s\n' "$NAME_SHOWN" "$args"
    [[ -n $KEEP ]] && printf '  kept: %s\n' "$dir"
    if ! cmp -s "$dir/want.out" "$dir/got.out"; then
      printf '  want:\n'; sed 's/^/    /' "$dir/want.out"
      printf '  got:\n'; sed 's/^/    /' "$dir/got.out"
    fi
    if [[ -s $dir/got.err ]]; then
      printf '  standard error:\n'; head -c 2000 "$dir/got.err" | sed 's/^/    /'
    fi
  fi
}

# The count of the rows, and the table's status.
summary() {
  printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
  ((passed + failed > 0)) || { echo "no row ran"; return 1; }
  ((failed == 0))
}
