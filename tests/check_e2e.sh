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
# A row:  c WHY ARGS S19 IMAGE STDOUT STATUS
#   ARGS    tesvarn-check's command line, as shell words (in.s19 and img.bin
#           are the files)
#   S19     the bytes of in.s19, with printf %b escapes
#   IMAGE   img.bin, as hex bytes (FF*16 is sixteen FF), - for none, or
#           <FILE, a file of the repository
#   STDOUT  the exact standard output, with printf %b escapes
#   STATUS  the exit status
# Before a row, `before CODE` runs shell code in the row's folder right
# before the tool, and `streams REDIRECTIONS` applies redirections to it.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" check "$@" || exit 1
SHOW=${CHECK_SHOW:-}

# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
# shellcheck source=tests/check_lib.sh
source "$HERE/check_lib.sh" || exit 1
# The project version, which the JSON report names: the rows take it from
# CMakeLists.txt, so that a version bump changes none of them.
# shellcheck disable=SC2034 # for the rows of check_cases.sh
V=$(sed -n 's/^project(tesvarn VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

passed=0 failed=0 n=0 before="" streams=""
# shellcheck disable=SC2034 # expanded by the eval that starts the tool
{ GUARD=""; command -v timeout >/dev/null && GUARD="timeout -k 10 60"; }

before() { before=$1; }
streams() { streams=$1; }

# Each command a report offers (its try: lines) is run in a copy of the
# row's folder, through stand-ins for tesvarn and tesvarn-sum that note the
# image each one is given: it must create no file, and change no file but
# the images of those runs. Its status is tesvarn's, which the report
# foresees: not asserted here.
BIN=$(dirname "$TOOL")
snapshot() {
  local f
  for f in * .[!.]*; do
    [[ -e $f || -p $f ]] && printf '%s\t%s\n' "$f" "$(fingerprint "$f" | tr '\n' ' ')"
  done
}
try_offered() {
  local dir=$1 copy=$1.try cmd f was problems=""
  while IFS= read -r cmd; do
    rm -rf "$copy" && cp -a "$dir" "$copy" || return 1
    (cd "$copy" && snapshot) >"$copy.before"
    : >"$copy.images"
    # shellcheck disable=SC2016 # expanded by the bash that runs the command
    (cd "$copy" && IMAGES=$copy.images BIN=$BIN $GUARD bash -c '
      tesvarn() { printf "%s\n" "$3" >>"$IMAGES"; "$BIN/tesvarn" "$@"; }
      tesvarn-sum() { printf "%s\n" "${@: -1}" >>"$IMAGES"; "$BIN/tesvarn-sum" "$@"; }
      eval "$1"' _ "$cmd" >"$copy.out" 2>&1 </dev/null)
    (cd "$copy" && snapshot) >"$copy.after"
    while IFS= read -r was; do
      f=${was%%$'\t'*}
      grep -qxF "$f" "$copy.images" && continue
      grep -qxF "$was" "$copy.before" || problems+=" try: $cmd: it changed or created $f;"
    done <"$copy.after"
    rm -rf "$copy" "$copy.before" "$copy.after" "$copy.images" "$copy.out"
  done < <(sed -n 's/^    try: //p' "$dir/got.out")
  printf '%s' "$problems"
}

c() {
  local why=$1 args=$2 s19=$3 image=$4 out=$5 status=$6
  local dir=$SCRATCH/$((++n)) problems="" setup=$before redirs=$streams
  before="" streams=""
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  mkdir "$dir"
  case $s19 in
  \<*) cp "$ROOT/${s19#<}" "$dir/in.s19" ;;
  *) printf '%b' "$s19" >"$dir/in.s19" ;;
  esac
  [[ $image != - ]] && hex "$image" >"$dir/img.bin"
  printf '%b' "$out" >"$dir/want.out"

  # NO_COLOR is unset: no terminal, no colour all the same.
  (cd "$dir" && { fingerprint in.s19 && fingerprint img.bin; } >before.txt && sleep 0.01 &&
    eval "$setup" && eval "set -- $args" &&
    eval "exec \$GUARD env -u NO_COLOR \"\$TOOL\" \"\$@\" >got.out 2>got.err </dev/null $redirs")
  local got=$?

  [[ $got == "$status" ]] || problems+=" status $got, not $status;"
  cmp -s "$dir/want.out" "$dir/got.out" ||
    problems+=" standard output differs ($(cmp "$dir/want.out" "$dir/got.out" 2>&1 | head -n 1));"
  [[ -s $dir/got.err ]] && problems+=" wrote to standard error;"
  [[ $(cd "$dir" && fingerprint in.s19 && fingerprint img.bin) == "$(cat "$dir/before.txt")" ]] ||
    problems+=" an input changed, in its bytes or its times;"
  problems+=$(try_offered "$dir")
  if [[ -n $SHOW ]]; then
    cp "$dir/got.out" "$SHOW/$n.out"
    echo "$got" >"$SHOW/$n.status"
  fi
  if [[ -z $problems ]]; then
    ((passed++))
    [[ -n $KEEP ]] && rm -rf "$dir"
  else
    ((failed++))
    printf 'FAIL %d: %s:%s\n' "$n" "$why" "$problems"
    printf '  command: tesvarn-check %s\n' "$args"
    [[ -n $KEEP ]] && printf '  kept: %s\n' "$dir"
    if ! cmp -s "$dir/want.out" "$dir/got.out"; then
      diff <(od -c "$dir/want.out") <(od -c "$dir/got.out") | head -n 20 | sed 's/^/    /'
    fi
    [[ -s $dir/got.err ]] && head -c 2000 "$dir/got.err" | sed 's/^/    /'
  fi
}

# shellcheck source=tests/check_cases.sh
source "$HERE/check_cases.sh"

printf '%d passed, %d failed\n' "$passed" "$failed"
((passed + failed > 0)) || { echo "no row ran"; exit 1; }
((failed == 0))
