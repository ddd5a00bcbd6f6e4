#!/usr/bin/env bash
# tesvarn-check's own end-to-end rows (tests/check_cases.sh): each runs the
# real binary in a scratch folder of its own and compares its exit status and
# the sections of its report that the row states (tests/check_cases.sh says
# which; tests/report_cut cuts them), and checks that neither input changed,
# in its bytes or its times.
#
#   usage: tests/check_e2e.sh [--set-exact-output] TESVARN-CHECK [PATTERN]
#
# PATTERN runs only the rows whose WHY it matches; E2E_KEEP=1 keeps the
# scratch folders of the rows that fail; CHECK_SHOW=DIR keeps what each row
# printed and its status there (N.out, N.status), to write a new row from.
# --set-exact-output writes what the build prints, and its status, into
# each row whose output or status differs, cut to the sections the row
# states: `git diff tests/check_cases.sh` then shows a reviewer every change.
#
# A row:  c WHY ARGS S19 IMAGE STDOUT STATUS, as a row of tests/table.sh
# whose inputs never change; its markers before, streams, and `whole` for a
# row compared byte for byte whatever its output.
set -u

# shellcheck source=tests/table.sh
SET=""
[[ ${1:-} == --set-exact-output ]] && { SET=1; shift; }
source "$(dirname "$0")/table.sh" check "$@" || exit 1
SHOW=${CHECK_SHOW:-}
mkdir "$SCRATCH/set"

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

# Each command a report offers (its try: lines) is run in a copy of the
# row's folder, through stand-ins for tesvarn, tesvarn-sum and tesvarn-check
# that note the image each one is given, and the files of -o and --undo that
# tesvarn-check makes: it must create no other file, and change no file but
# the images of the tesvarn and tesvarn-sum runs. Its status is tesvarn's,
# which the report foresees: not asserted here, but that a tesvarn-check it
# offers is never refused as a usage error (status 2). With --output the
# JSON's whole_command of a finding is run the same way, and must do the
# whole job into the -o file alone: no image written, the inputs as they
# were, and status 0 (with the file made) where the finding is the only
# one that stands.
BIN=$(dirname "$TOOL")
# The tesvarn-check under test, which dist/check gives as a program of its
# own beside no other command: the one the offered commands run.
CHECK=$(cd "$BIN" && pwd)/$(basename "$TOOL")
snapshot() {
  local f
  for f in * .[!.]*; do
    [[ -e $f || -p $f ]] && printf '%s\t%s\n' "$f" "$(fingerprint "$f" | tr '\n' ' ')"
  done
}
# The stand-ins, then the command ($1).
# shellcheck disable=SC2016 # expanded by the bash that runs the command
STAND_INS='
  tesvarn() { printf "%s\n" "$3" >>"$IMAGES"; "$BIN/tesvarn" "$@"; }
  tesvarn-sum() { printf "%s\n" "${@: -1}" >>"$IMAGES"; "$BIN/tesvarn-sum" "$@"; }
  tesvarn-check() {
    local a next="" status
    for a in "$@"; do
      [[ -n $next ]] && printf "%s\n" "$a" >>"$MADE"
      next=""
      case $a in
      -o | --output | --undo) next=1 ;;
      --output=* | --undo=*) printf "%s\n" "${a#*=}" >>"$MADE" ;;
      --) break ;;
      esac
    done
    "$CHECK" "$@"
    status=$?
    [[ $status == 2 ]] && printf "tesvarn-check %s: a usage error\n" "$*" >>"$REFUSED"
    return "$status"
  }
  eval "$1"'
# Runs the command CMD in a copy of the row's folder; KIND is try (a try:
# line), or whole (a whole_command), with ONLY 1 when its finding is the
# only one that stands and OUTPUT the -o file. Prints what is wrong.
try_one() {
  local cmd=$1 kind=$2 only=${3:-0} output=${4:-} dir=$PWD copy=$PWD.try f was status
  rm -rf "$copy" && cp -a "$dir" "$copy" || return 1
  (cd "$copy" && snapshot) >"$copy.before"
  : >"$copy.images"
  : >"$copy.made"
  : >"$copy.refused"
  (cd "$copy" && IMAGES=$copy.images MADE=$copy.made REFUSED=$copy.refused BIN=$BIN CHECK=$CHECK \
    $GUARD bash -c "$STAND_INS" _ "$cmd" >"$copy.out" 2>&1 </dev/null)
  status=$?
  (cd "$copy" && snapshot) >"$copy.after"
  while IFS= read -r was; do
    f=${was%%$'\t'*}
    [[ $kind == try ]] && grep -qxF "$f" "$copy.images" && continue
    grep -qxF "$f" "$copy.made" && continue
    grep -qxF "$was" "$copy.before" || printf ' %s: %s: it changed or created %s;' "$kind" "$cmd" "$f"
  done <"$copy.after"
  [[ -s $copy.refused ]] && printf ' %s: %s: %s;' "$kind" "$cmd" "$(head -n 1 "$copy.refused")"
  if [[ $kind == whole ]]; then
    [[ -s $copy.images ]] && printf ' whole: %s: it ran tesvarn or tesvarn-sum on an image;' "$cmd"
    grep -qxF -- "$output" "$copy.made" ||
      printf ' whole: %s: it does not write %s;' "$cmd" "$output"
    [[ $only == 1 && $status != 0 ]] &&
      printf ' whole: %s: status %s, not 0: %s;' "$cmd" "$status" "$(tail -n 1 "$copy.out")"
    [[ $only == 1 && ! -f $copy/$output ]] && printf ' whole: %s: no file %s;' "$cmd" "$output"
  fi
  rm -rf "$copy" "$copy.before" "$copy.after" "$copy.images" "$copy.made" "$copy.refused" \
    "$copy.out"
}
# Of a JSON report with --output: for each whole_command, whether its
# finding is the only one that stands, the -o file, and the command, each
# ended by a NUL.
whole_commands() {
  perl -MJSON::PP -e '
    local $/;
    my $in = <STDIN>;
    exit 0 unless $in =~ /^\{/;
    my $j = JSON::PP->new->decode($in);
    my @f = @{ $j->{findings} || [] };
    my $stand = grep { !$_->{accepted} && !$_->{resolved} } @f;
    for (@f) {
      next unless defined $_->{whole_command};
      my $only = $stand == 1 && !$_->{accepted} && !$_->{resolved} ? 1 : 0;
      print "$only\0$j->{output_file}{file}\0$_->{whole_command}\0";
    }' <got.out
}
try_offered() {
  local cmd only output
  while IFS= read -r cmd; do
    try_one "$cmd" try
  done < <(sed -n 's/^    try: //p' got.out)
  while IFS= read -r -d '' only && IFS= read -r -d '' output && IFS= read -r -d '' cmd; do
    try_one "$cmd" whole "$only" "$output"
  done < <(whole_commands)
}

# What each row printed and its status, kept for CHECK_SHOW; the commands
# it offers, tried.
row_output() {
  if [[ -n $SHOW ]]; then
    cp got.out "$SHOW/$n.out"
    echo "$1" >"$SHOW/$n.status"
  fi
  try_offered >>problems
  echo "$1" >got.status
  echo "$1"
}

# The row's sections of the report, or all of it; with --set-exact-output,
# a row that differs leaves what it should now say for tests/set_output.
# (Called by row(), whose status and line it reads.)
row_compare() {
  local cut=got.out same
  [[ -z $whole_row ]] && "$HERE/report_cut" want.out got.out >got.cut && cut=got.cut
  cmp -s want.out "$cut" && same=1
  if [[ -n $SET && ( -z ${same:-} || $(cat got.status) != "$status" ) ]]; then
    cp "$cut" "$SCRATCH/set/$row_line.out"
    cp got.status "$SCRATCH/set/$row_line.status"
  fi
  [[ -n ${same:-} ]]
}

whole_row="" whole=""
whole() { whole=1; }
c() {
  whole_row=$whole row_line=${BASH_LINENO[0]}
  whole=""
  row "$1" "$2" "$3" "$4" "$5" "$6" =
}

# shellcheck source=tests/check_cases.sh
source "$HERE/check_cases.sh"

if [[ -n $SET ]] && compgen -G "$SCRATCH/set/*.out" >/dev/null; then
  # The table's names, for the rows that use them.
  for name in $(compgen -v); do
    [[ $name =~ ^[A-Z][A-Z0-9_]*$ ]] && export "${name?}"
  done
  "$HERE/set_output" "$HERE/check_cases.sh" "$SCRATCH/set" || exit 1
fi
table_end
