# shellcheck shell=bash
# The end-to-end tables' one row runner, and what they share: the tool by its
# full path, the tests' and the repository's folders, the pattern that picks
# rows, and a scratch folder of NAME that is removed at the end, unless
# E2E_KEEP keeps it for the rows that failed.
#
#   usage: source tests/table.sh NAME TOOL [PATTERN]
#          (sets TOOL, HERE, ROOT, PATTERN, KEEP, SCRATCH, RUNNER, PLATFORM)
#
# A row:  row WHY ARGS S19 IMAGE STDOUT STATUS AFTER (or a case of several
# commands in a row: case_ below)
#   ARGS    the command line, as shell words (in.s19 and img.bin are the files)
#   S19     the bytes of in.s19, with printf %b escapes; @dir makes it a
#           folder, - makes no file
#   IMAGE   img.bin before the run, as hex bytes (tests/hex.sh), or - for none
#           (S19, IMAGE and AFTER may also be <FILE, a file of the repository)
#   STDOUT  the exact standard output, with printf %b escapes
#   STATUS  the exit status
#   AFTER   img.bin after the run, as hex bytes; = for unchanged (absent if
#           it was absent), - for absent; "@at POS HEX": the first bytes
#           unchanged, HEX at POS, nothing after
# Every row also checks that nothing is written to standard error and that
# in.s19, when it is a file, keeps its bytes.
#
# Markers, each for the next row only: `posix_only WHY` (skipped where
# E2E_PLATFORM is windows), `native_only WHY` (skipped under node),
# `before CODE` (shell code run in the row's folder right before the tool; a
# CODE that exits 77 skips the row, the machine cannot set it up) and
# `streams REDIRECTIONS` (applied to the tool after the usual ones).
#
# What a table sets, after sourcing this and before its rows:
#   ROW_COMMAND  the words that start the tool, the row's ARGS after them
#                (default: $RUNNER and the tool)
#   ROW_INPUTS   bytes: AFTER as above; times: an image given as unchanged
#                keeps its modification time (every image is given an old
#                one first); fingerprint: neither input changes, in its
#                bytes or its times, whatever AFTER says; named: the files
#                of a command that reads named inputs and makes at most one
#                file, run in a folder of their own (S19 is -):
#                  IMAGE  the inputs, NAME=HEX items separated by |, or -;
#                         each is given an old time, and must keep its
#                         bytes and its time
#                  AFTER  the file made, NAME=HEX or NAME=%TEXT (printf %b
#                         escapes), or - for none; no other file may be
#                         left (unless the row's `before` made some)
#   row_skip     a function, if defined: prints why the row (its WHY, ARGS,
#                set-up and redirections as $1-$4) cannot be run by the table
#   row_output   a function, if defined: run in the row's folder after the
#                tool, with its exit status as $1: prints the status to
#                compare (the exit status, or one the output gives), may
#                rewrite got.out, and writes what is wrong to the file
#                problems
#   row_compare  a function, if defined: whether want.out and got.out agree
#                (default: byte for byte)
# Every run has a generous timeout as a guard against a hang: a tool that
# never ends fails its row, it is no timing check.
# shellcheck disable=SC2034 # for the tables that source this
{
  TOOL=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  ROOT=$(dirname "$HERE")
  PATTERN=${3:-}
  KEEP=${E2E_KEEP:-}
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-$1.XXXXXX")
  RUNNER=${E2E_RUNNER:-}
  PLATFORM=${E2E_PLATFORM:-posix}
  # shellcheck disable=SC2206 # the runner's words, as CMake joins them
  ROW_COMMAND=($RUNNER "$TOOL")
  ROW_INPUTS=bytes
  GUARD=""
  command -v timeout >/dev/null && GUARD="timeout -k 10 120"
}
passed=0 failed=0 skipped=0 n=0 only="" native="" before="" streams=""
OLD=200101010000 # the time given to every image, where ROW_INPUTS is times

# shellcheck disable=SC2317,SC2154 # run by the trap
cleanup() { [[ -n $KEEP && $failed -gt 0 ]] || rm -rf "$SCRATCH"; }
trap cleanup EXIT

# shellcheck source=tests/hex.sh
source "$HERE/hex.sh" || exit 1

posix_only() { only=$1; }
native_only() { native=$1; }
before() { before=$1; }
streams() { streams=$1; }

# The first start of some runners (wine) sets itself up, noisily: not in a
# row.
warm_runner() {
  [[ -n $RUNNER ]] && { $RUNNER "$TOOL" >/dev/null 2>&1 </dev/null || true; }
  true
}

# A file's size, times and bytes, to compare after a run.
fingerprint() {
  [[ -e $1 ]] && stat -c '%s %y %z' "$1"
  [[ -f $1 ]] && sha256sum <"$1"
  true
}

# The names in a folder, one a line, sorted.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }

# ROW_INPUTS=named: the inputs of LIST into the folder WORK, and a copy of
# each with its time into WANT; then the file made, MADE, into WANT.
named_setup() {
  local list=$1 made=$2 work=$3 want=$4 item name
  local -a inputs=()
  mkdir -p "$work" "$want"
  if [[ $list != - ]]; then
    IFS='|' read -ra inputs <<<"$list"
    for item in "${inputs[@]}"; do
      name=${item%%=*}
      hex "${item#*=}" >"$work/$name"
      touch -t "$OLD" "$work/$name"
      cp -p "$work/$name" "$want/$name"
    done
  fi
  case $made in
  -) ;;
  *=%*) printf '%b' "${made#*=%}" >"$want/${made%%=*}" ;;
  *) hex "${made#*=}" >"$want/${made%%=*}" ;;
  esac
}

# ROW_INPUTS=named: what is wrong in WORK against WANT after the run, the
# inputs of LIST unwritten, and no file left but those, unless SETUP made
# some.
named_check() {
  local list=$1 work=$2 want=$3 setup=$4 file name item
  local -a inputs=()
  for file in "$want"/*; do
    [[ -e $file ]] || continue
    name=${file##*/}
    cmp -s "$file" "$work/$name" ||
      printf ' %s differs (%s);' "$name" "$(cmp "$file" "$work/$name" 2>&1 | head -n 1)"
  done
  [[ $list != - ]] && IFS='|' read -ra inputs <<<"$list"
  for item in "${inputs[@]}"; do
    name=${item%%=*}
    [[ -e $work/$name && $(stat -c %Y "$work/$name") != $(stat -c %Y "$want/$name") ]] &&
      printf ' the input %s was written to;' "$name"
  done
  [[ -z $setup && $(names "$work") != "$(names "$want")" ]] &&
    printf ' files left: %s;' "$(names "$work" | tr '\n' ' ')"
  true
}

# The bytes a row's S19, IMAGE or AFTER field stands for, into FILE.
row_file() {
  case $1 in
  \<*) cp "$ROOT/${1#<}" "$2" ;;
  *) hex "$1" >"$2" ;;
  esac
}

row() {
  local why=$1 args=$2 s19=$3 image=$4 out=$5 status=$6 after=$7
  local dir=$SCRATCH/$((++n)) got problems="" setup=$before redirs=$streams skip=""
  # node reaches the host's file system: a POSIX one where the table runs.
  [[ -n $only && $PLATFORM != posix && $PLATFORM != node ]] && skip=$only
  [[ -n $native && $PLATFORM == node ]] && skip=$native
  [[ -z $skip ]] && declare -F row_skip >/dev/null && skip=$(row_skip "$why" "$args" "$setup" "$redirs")
  only="" native="" before="" streams=""
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  if [[ -n $skip ]]; then
    printf 'skip %d on %s: %s: %s\n' "$n" "$PLATFORM" "$why" "$skip"
    ((skipped++))
    return
  fi
  mkdir "$dir"
  local work=$dir
  if [[ $ROW_INPUTS == named ]]; then
    work=$dir/work
    named_setup "$image" "$after" "$work" "$dir/want"
    s19=- image=- after=named
  fi
  case $s19 in
  -) ;;
  @dir) mkdir "$dir/in.s19" ;;
  \<*) cp "$ROOT/${s19#<}" "$dir/in.s19" ;;
  *) printf '%b' "$s19" >"$dir/in.s19" ;;
  esac
  [[ -f $dir/in.s19 ]] && cp "$dir/in.s19" "$dir/want.s19"
  if [[ $image != - ]]; then
    row_file "$image" "$dir/img.bin"
    [[ $ROW_INPUTS == times ]] && touch -t "$OLD" "$dir/img.bin"
  fi
  if [[ $PLATFORM == windows ]]; then
    printf '%b' "$out" | perl -pe 's/\n/\r\n/g' >"$dir/want.out"
  else
    printf '%b' "$out" >"$dir/want.out"
  fi
  case $after in
  named) ;;
  =) [[ -e $dir/img.bin ]] && cp -p "$dir/img.bin" "$dir/want.bin" ;;
  -) ;;
  @at\ *) cp "$dir/img.bin" "$dir/before.bin" ;;
  *) row_file "$after" "$dir/want.bin" ;;
  esac

  # The inputs as the set-up leaves them (its links change a file's times);
  # a run within the same tick of the clock would hide a write.
  (cd "$work" && eval "$setup" &&
    if [[ $ROW_INPUTS == fingerprint ]]; then
      { fingerprint in.s19 && fingerprint img.bin; } >before.txt && sleep 0.01
    fi &&
    eval "set -- $args" &&
    eval "exec \$GUARD \"\${ROW_COMMAND[@]}\" \"\$@\" >\"\$dir/got.out\" 2>\"\$dir/got.err\" </dev/null $redirs")
  got=$?
  # A set-up that exits 77 found the machine unfit for the row.
  if [[ $got == 77 && ! -e $dir/got.out ]]; then
    printf 'skip %d: %s: the machine cannot set it up\n' "$n" "$why"
    ((skipped++))
    return
  fi
  if declare -F row_output >/dev/null; then
    got=$(cd "$dir" && row_output "$got")
    [[ -s $dir/problems ]] && problems+=$(cat "$dir/problems")
  fi

  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  if declare -F row_compare >/dev/null; then
    (cd "$dir" && row_compare) || problems+=" standard output differs;"
  else
    cmp -s "$dir/want.out" "$dir/got.out" ||
      problems+=" standard output differs ($(cmp "$dir/want.out" "$dir/got.out" 2>&1 | head -n 1));"
  fi
  [[ -s $dir/got.err ]] && problems+=" wrote to standard error;"
  [[ -f $dir/want.s19 ]] && ! cmp -s "$dir/want.s19" "$dir/in.s19" &&
    problems+=" the S-record file changed ($(cmp "$dir/want.s19" "$dir/in.s19" 2>&1 | head -n 1));"
  if [[ $ROW_INPUTS == named ]]; then
    problems+=$(named_check "$4" "$work" "$dir/want" "$setup")
  elif [[ $ROW_INPUTS == fingerprint ]]; then
    [[ $(cd "$dir" && fingerprint in.s19 && fingerprint img.bin) == "$(cat "$dir/before.txt")" ]] ||
      problems+=" an input changed, in its bytes or its times;"
  elif [[ $after == - || ($after == = && ! -e $dir/want.bin) ]]; then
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
    [[ $ROW_INPUTS == times && $after == = &&
      $(stat -c %Y "$dir/img.bin") != $(stat -c %Y "$dir/want.bin") ]] &&
      problems+=" the image was written to;"
  fi

  # A failed row with nothing on standard output, not even the banner: the
  # runner (wine, node, an emulator) did not start the tool, or lost it.
  [[ -n $problems && -n $RUNNER && ! -s $dir/got.out ]] &&
    problems+=" nothing on standard output: $RUNNER may not have started the tool;"
  if [[ -z $problems ]]; then
    ((passed++))
    [[ -n $KEEP ]] && rm -rf "$dir"
    return
  fi
  ((failed++))
  printf 'FAIL %d: %s:%s\n' "$n" "$why" "$problems"
  printf '  command: %s %s\n' "$(basename "$TOOL")" "$args"
  [[ -n $KEEP ]] && printf '  kept: %s\n' "$dir"
  # got.cut: the part of the output that the row compares, where it is cut.
  local shown=$dir/got.out
  [[ -f $dir/got.cut ]] && shown=$dir/got.cut
  if ! cmp -s "$dir/want.out" "$shown"; then
    printf '  want:\n'; od -c "$dir/want.out" | sed 's/^/    /'
    printf '  got:\n'; od -c "$shown" | sed 's/^/    /'
  fi
  if [[ -s $dir/got.err ]]; then
    printf '  standard error:\n'; head -c 2000 "$dir/got.err" | sed 's/^/    /'
  fi
  if [[ -f $dir/want.bin ]] && ! cmp -s "$dir/want.bin" "$dir/img.bin"; then
    printf '  image want / got:\n'
    od -A x -t x1 "$dir/want.bin" | head -n 20 | sed 's/^/    /'
    od -A x -t x1 "$dir/img.bin" 2>&1 | head -n 20 | sed 's/^/    /'
  fi
}

# --- Cases: rows of several commands in a row -------------------------------
# A case is `case_ WHY`, then its steps, run in a folder of its own, each
# command by the shell with $CASE_PATH first on PATH (the table sets it):
#   put NAME HEX          writes NAME from a hex listing, or <FILE (tests/hex.sh)
#   text NAME BYTES       writes NAME from printf %b bytes
#   run STATUS CMD [OUT]  runs CMD: its status, and its exact standard
#                         output when OUT is given (%b escapes)
#   has LINE              the last tesvarn-check's output holds LINE, whole
#                         (%b escapes)
#   try N STATUS          runs the Nth try: line of the last tesvarn-check's
#                         output, exactly as printed
#   bytes NAME HEX        NAME holds exactly these bytes
#   same NAME OTHER       NAME holds the bytes of OTHER
#   gone NAME             no file NAME
# Every command also writes nothing to standard error. A step after a failed
# one is not run: it would only repeat the failure. The next case_, or
# table_end, closes a case.
CASE_PATH="" case_dir="" case_why="" case_problem="" case_skip=1

case_finish() {
  ((case_skip)) && return
  if [[ -z $case_problem ]]; then
    ((passed++))
  else
    ((failed++))
    printf 'FAIL %d: %s: %s\n' "$n" "$case_why" "$case_problem"
    [[ -n $KEEP ]] && printf '  kept: %s\n' "$case_dir"
  fi
  [[ -n $KEEP && -n $case_problem ]] || rm -rf "$case_dir"
  case_skip=1
}

case_() {
  case_finish
  case_why=$1 case_problem="" case_dir=$SCRATCH/$((++n))
  [[ -n $PATTERN && ! $case_why =~ $PATTERN ]] && return
  case_skip=0
  mkdir "$case_dir"
}

# Whether the step is to be run: in a case that was picked, after no failure.
step() { ((!case_skip)) && [[ -z $case_problem ]]; }

put() { step && hex "$2" >"$case_dir/$1"; }
text() { step && printf '%b' "$2" >"$case_dir/$1"; }

# Runs a command line in the case's folder; notes a status that is not the
# one wanted, and anything on standard error.
case_shell() {
  local want=$1 cmd=$2 got
  # shellcheck disable=SC2086 # GUARD is the guard's words
  (cd "$case_dir" && PATH="$CASE_PATH:$PATH" NO_COLOR=1 exec $GUARD bash -o pipefail -c "$cmd" \
    >last.out 2>last.err </dev/null)
  got=$?
  [[ $got == "$want" ]] || case_problem+="$cmd: status $got, not $want; "
  [[ -s $case_dir/last.err ]] &&
    case_problem+="$cmd: wrote to standard error: $(head -c 300 "$case_dir/last.err"); "
  true
}

run() {
  step || return 0
  case_shell "$1" "$2"
  if [[ $# -ge 3 ]]; then
    printf '%b' "$3" >"$case_dir/want.out"
    cmp -s "$case_dir/want.out" "$case_dir/last.out" ||
      case_problem+="$2: standard output differs: $(diff "$case_dir/want.out" "$case_dir/last.out" |
        head -n 8 | tr '\n' '|'); "
  fi
  # The output that has and try read: the last tesvarn-check's.
  [[ $2 == tesvarn-check* ]] && cp "$case_dir/last.out" "$case_dir/report.out"
  true
}

has() {
  step || return 0
  grep -qxF -e "$(printf '%b' "$1")" "$case_dir/report.out" || case_problem+="no line: $1; "
}

try() {
  step || return 0
  local cmd
  cmd=$(sed -n 's/^ *try: //p' "$case_dir/report.out" | sed -n "$1p")
  if [[ -z $cmd ]]; then
    case_problem+="no try: line $1; "
    return
  fi
  case_shell "$2" "$cmd"
}

bytes() {
  step || return 0
  if [[ ! -f $case_dir/$1 ]]; then
    case_problem+="no file $1; "
    return
  fi
  hex "$2" >"$case_dir/want.bin"
  cmp -s "$case_dir/want.bin" "$case_dir/$1" ||
    case_problem+="$1: $(cmp "$case_dir/want.bin" "$case_dir/$1" 2>&1 | head -n 1); "
}

same() {
  step || return 0
  cmp -s "$case_dir/$1" "$case_dir/$2" ||
    case_problem+="$1 and $2 differ: $(cmp "$case_dir/$1" "$case_dir/$2" 2>&1 | head -n 1); "
}

gone() {
  step || return 0
  [[ -e $case_dir/$1 || -L $case_dir/$1 ]] && case_problem+="$1 is there; "
  true
}

# The table's last line: its counts, and its status.
table_end() {
  case_finish
  printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
  ((passed + failed > 0)) || { echo "no row ran"; return 1; }
  ((failed == 0))
}
