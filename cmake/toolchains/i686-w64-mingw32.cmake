# Cross-compilation for 32-bit Windows with Debian's g++-mingw-w64-i686-posix:
#   cmake -S . -B build/win-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
set(HV_MINGW_TRIPLET i686-w64-mingw32)
# SSE2 arithmetic: x87 loads quiet a signalling NaN, which would change the
# bit pattern of a stored value on its way through a register.
set(HV_MINGW_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
