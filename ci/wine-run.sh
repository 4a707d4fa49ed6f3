#!/usr/bin/env bash
# Runs a Windows executable under wine: the CMAKE_CROSSCOMPILING_EMULATOR of
# the Windows test trees, and the runner of the package's win-x64 and win-x86
# consumers.
# Stage 15 runs a failing test again (at once, then alone after the parallel run):
# under load wine now and then cannot start a program, or dies as it exits.
exec wine "$@"
