# HV_STATIC_CXX_RUNTIME links the C++ runtime (libstdc++) into the shipped
# shared libraries, the runtime library and the module, so that they need no
# libstdc++ of the machine they run on, and keeps its symbols hidden: each
# library still exports only its C interface. Sections nothing reaches are
# dropped, and with them the C library functions only they call.
#
# On Linux a version script keeps every other symbol local too: the objects of
# libstdc++'s own inline templates (such as the digit table of
# std::to_string) are unique global symbols that no visibility setting hides.
#
# On Linux the libraries need glibc 2.27 at most, the floor of .NET 10: each
# gets its own hidden __libc_single_threaded (LibcSingleThreaded.cpp), which
# keeps libstdc++'s reference counts atomic instead of reading glibc 2.32's.
# libgcc stays the shared libgcc_s.so.1, which every glibc system has (the
# .NET runtime needs it too): its static unwinder would call glibc functions
# of 2.34 and 2.35. For Windows the MinGW toolchain files link libgcc and the
# threads library into every target already.
option(HV_STATIC_CXX_RUNTIME "Link the shipped libraries with the C++ runtime built in" OFF)

if(HV_STATIC_CXX_RUNTIME)
  if(HV_SANITIZE)
    message(FATAL_ERROR "HV_STATIC_CXX_RUNTIME and HV_SANITIZE exclude each other")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "HV_STATIC_CXX_RUNTIME needs g++ (found ${CMAKE_CXX_COMPILER_ID})")
  endif()
  # The names of each library's C interface.
  set(HV_C_INTERFACE_qclqcrrt79 "qx*")
  set(HV_C_INTERFACE_HVSparseMatrixUtil "hvsmu_*")
  foreach(library qclqcrrt79 HVSparseMatrixUtil)
    target_link_options(${library} PRIVATE -static-libstdc++ -Wl,--gc-sections)
    if(NOT WIN32)
      set(exports ${CMAKE_BINARY_DIR}/exports/${library}.map)
      file(WRITE ${exports} "{\n  global: ${HV_C_INTERFACE_${library}};\n  local: *;\n};\n")
      target_link_options(${library} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${exports})
      set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${exports})
      target_sources(${library} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LibcSingleThreaded.cpp)
    endif()
  endforeach()
endif()
