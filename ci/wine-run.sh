#!/usr/bin/env bash
# Runs a Windows executable under wine; the CMAKE_CROSSCOMPILING_EMULATOR of
# the Windows test trees (ci/stages/15-native-windows.sh).
#
# Now and then, under load, wine's own Linux process dies of SIGSEGV as a
# 32-bit program exits (status 139, after the program has reported); such a
# run is repeated once. A fault of the program itself is a Windows exception
# that wine reports with another status.
status=0
wine "$@" || status=$?
if (( status == 139 )); then
  echo "wine itself died of SIGSEGV (status 139): running again" >&2
  status=0
  wine "$@" || status=$?
fi
exit "$status"
