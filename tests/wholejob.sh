#!/usr/bin/env bash
# The whole job, command after command, as a user runs it: tesvarn-check
# and the commands it offers (its try: lines, run exactly as printed),
# tesvarn, tesvarn-sum, each checked for its status, its exact standard
# output where that is the point, and the bytes of every file after it.
#
#   usage: tests/wholejob.sh BUILD-DIR [PATTERN]
#
# BUILD-DIR holds tesvarn, tesvarn-check and tesvarn-sum, which come first
# on PATH for every command. PATTERN runs only the cases whose WHY it
# matches; E2E_KEEP=1 keeps the folders of the cases that fail.
#
# A case is `case_ WHY`, then its steps, run in a folder of its own:
#   put NAME HEX          writes NAME from a hex listing (tests/hex.sh)
#   text NAME BYTES       writes NAME from printf %b bytes
#   run STATUS CMD [OUT]  runs CMD by the shell: its status, and its exact
#                         standard output when OUT is given (%b escapes)
#   has LINE              the last tesvarn-check's output holds LINE, whole
#                         (%b escapes)
#   try N STATUS          runs the Nth try: line of the last tesvarn-check's
#                         output
#   bytes NAME HEX        NAME holds exactly these bytes
#   same NAME OTHER       NAME holds the bytes of OTHER
#   gone NAME             no file NAME
# A step after a failed one is not run: it would only repeat the failure.
set -u

# shellcheck source=tests/table.sh
source "$(dirname "$0")/table.sh" wholejob "$1/tesvarn-check" "${2:-}" || exit 1
BIN=$(dirname "$TOOL")
# shellcheck source=tests/texts.sh
source "$HERE/texts.sh" || exit 1
# shellcheck source=tests/hex.sh
source "$HERE/hex.sh" || exit 1

passed=0 failed=0 n=0 dir="" why="" problem="" skip=1
GUARD=""
command -v timeout >/dev/null && GUARD="timeout -k 10 60"

finish() {
  ((skip)) && return
  if [[ -z $problem ]]; then
    ((passed++))
    rm -rf "$dir"
  else
    ((failed++))
    printf 'FAIL %d: %s: %s\n' "$n" "$why" "$problem"
    [[ -n $KEEP ]] && printf '  kept: %s\n' "$dir"
    [[ -z $KEEP ]] && rm -rf "$dir"
  fi
  skip=1
}

case_() {
  finish
  why=$1 problem="" dir=$SCRATCH/$((++n))
  [[ -n $PATTERN && ! $why =~ $PATTERN ]] && return
  skip=0
  mkdir "$dir"
}

# Whether the step is to be run: in a case that was picked, after no failure.
step() { ((!skip)) && [[ -z $problem ]]; }

put() { step && hex "$2" >"$dir/$1"; }
text() { step && printf '%b' "$2" >"$dir/$1"; }

# Runs a command line in the case's folder; sets problem when its status is
# not the one wanted.
shell() {
  local want=$1 cmd=$2 got
  # shellcheck disable=SC2086 # GUARD is the guard's words
  (cd "$dir" && PATH="$BIN:$PATH" NO_COLOR=1 exec $GUARD bash -o pipefail -c "$cmd" >last.out 2>last.err \
    </dev/null)
  got=$?
  [[ $got == "$want" ]] || problem+="$cmd: status $got, not $want; "
  [[ -s $dir/last.err ]] && problem+="$cmd: wrote to standard error: $(head -c 300 "$dir/last.err"); "
  true
}

run() {
  step || return 0
  shell "$1" "$2"
  if [[ $# -ge 3 ]]; then
    printf '%b' "$3" >"$dir/want.out"
    cmp -s "$dir/want.out" "$dir/last.out" ||
      problem+="$2: standard output differs: $(diff "$dir/want.out" "$dir/last.out" | head -n 8 | tr '\n' '|'); "
  fi
  # The output that has and try read: the last tesvarn-check's.
  [[ $2 == tesvarn-check* ]] && cp "$dir/last.out" "$dir/report.out"
  true
}

has() {
  step || return 0
  grep -qxF -e "$(printf '%b' "$1")" "$dir/report.out" || problem+="no line: $1; "
}

try() {
  step || return 0
  local cmd
  cmd=$(sed -n 's/^ *try: //p' "$dir/report.out" | sed -n "$1p")
  if [[ -z $cmd ]]; then
    problem+="no try: line $1; "
    return
  fi
  shell "$2" "$cmd"
}

bytes() {
  step || return 0
  if [[ ! -f $dir/$1 ]]; then
    problem+="no file $1; "
    return
  fi
  hex "$2" >"$dir/want.bin"
  cmp -s "$dir/want.bin" "$dir/$1" || problem+="$1: $(cmp "$dir/want.bin" "$dir/$1" 2>&1 | head -n 1); "
}

same() {
  step || return 0
  cmp -s "$dir/$1" "$dir/$2" || problem+="$1 and $2 differ: $(cmp "$dir/$1" "$dir/$2" 2>&1 | head -n 1); "
}

gone() {
  step || return 0
  [[ -e $dir/$1 || -L $dir/$1 ]] && problem+="$1 is there; "
  true
}

# shellcheck source=tests/wholejob_cases.sh
source "$HERE/wholejob_cases.sh"
finish

printf '%d passed, %d failed\n' "$passed" "$failed"
((passed + failed > 0)) || { echo "no case ran"; exit 1; }
((failed == 0))
