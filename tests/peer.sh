#!/usr/bin/env bash
# The peer as oracle: for generated well-formed S1 files, the image that
# tesvarn leaves must equal what srec_cat makes of the same file laid over
# the same image.
#
#   usage: tests/peer.sh TOOL PEER_GEN [SEED [COUNT]]
#   replay a failure with the seed that it printed.
set -u
tool=$1 gen=$2
seed=${3:-${PEER_SEED:-$(date +%s)}}
count=${4:-300}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tesvarn-peer.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "peer cases: $count, seed $seed"
"$gen" "$seed" "$count" "$scratch" || exit 1
passed=0 failed=0
for ((n = 0; n < count; n++)); do
  d=$scratch/$n
  off=$(cat "$d/offset")
  cp "$d/img.bin" "$d/tesvarn.bin"
  "$tool" "$d/in.s19" "$off" "$d/tesvarn.bin" >"$d/out" 2>&1
  status=$?
  srec_cat -redundant-bytes=ignore -contradictory-bytes=ignore "$d/img.bin" -binary \
    "$d/in.s19" -offset "-$off" -o "$d/peer.bin" -binary 2>"$d/peer.err"
  if [[ $status == 0 ]] && tail -c 11 "$d/out" | grep -q 'Done' && cmp -s "$d/tesvarn.bin" "$d/peer.bin"; then
    ((passed++))
  else
    ((failed++))
    echo "FAIL case $n (seed $seed): status $status, offset $off"
    cmp "$d/tesvarn.bin" "$d/peer.bin" | head -3
    head -n 3 "$d/peer.err"
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
