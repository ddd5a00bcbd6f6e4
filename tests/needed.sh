#!/usr/bin/env bash
# The dynamically linked tool (the Debian packages' build) needs the C
# library alone. Anything of the C++ runtime, as the guard of a function's
# static (__cxa_guard_acquire), brings in libstdc++, libm and libgcc_s, and
# with them twice the start-up time of a typical run.
#
#   usage: tests/needed.sh READELF TOOL   (tesvarn or tesvarn-check)
set -u
needed=$("$1" -d "$2" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
echo "NEEDED: $needed"
[[ $needed == "libc.so.6 " ]]
