#!/usr/bin/env bash
# Runs a Windows executable under wine: the CMAKE_CROSSCOMPILING_EMULATOR of
# the Windows test trees, and the runner of the package's win-x64 consumer.
# Stage 15 runs a failing test once more (ctest --repeat until-pass:2): under
# load wine's own Linux process now and then dies as a program exits, after
# the program has reported.
exec wine "$@"
