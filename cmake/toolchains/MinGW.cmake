# Shared part of the Windows toolchain files: HV_MINGW_TRIPLET names the
# target, HV_MINGW_FLAGS adds compiler flags. The -posix compilers, whose C++
# library has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${HV_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${HV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${HV_MINGW_TRIPLET}-windres)

set(CMAKE_C_FLAGS_INIT "${HV_MINGW_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${HV_MINGW_FLAGS}")
# The C++ runtime, libgcc and winpthread linked in, so that the DLLs and
# executables need only DLLs of the system; Release binaries stripped.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
  set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()

# Target libraries and headers come from the cross toolchain's tree; build
# tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${HV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost is used header-only, and its headers in /usr/include serve every
# target; but that folder also holds the host's C library, which must not
# shadow MinGW's: the build sees Boost alone, through a link.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/boost-headers)
file(CREATE_LINK /usr/include/boost ${CMAKE_BINARY_DIR}/boost-headers/boost SYMBOLIC)
set(Boost_INCLUDE_DIR ${CMAKE_BINARY_DIR}/boost-headers CACHE PATH "Directory holding the Boost headers")
