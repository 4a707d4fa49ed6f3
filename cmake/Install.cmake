# Installation of the runtime library, the sparse engine headers and the
# utility module, with the CMake package HVSparseMatrixUtil
# (HVSparseMatrixUtilConfig.cmake says its components) and the pkg-config
# files of the C interface:
#
#   find_package(HVSparseMatrixUtil CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE hvsparseutil::hvsparse
#                                     hvsparseutil::qclqcrrt79
#                                     hvsparseutil::HVSparseMatrixUtil)
#
#   cc app.c $(pkg-config --cflags --libs hvsparsematrixutil)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/HVSparseMatrixUtil)
set(HV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Two export sets, so that the C interface targets come without Boost, which
# only the header-only engine (hvsparse) needs.
# The module keeps its RUNPATH $ORIGIN: it finds the runtime beside itself.
install(TARGETS qclqcrrt79 HVSparseMatrixUtil
  EXPORT HVSparseMatrixUtilTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS hvsparse EXPORT HVSparseMatrixUtilEngineTargets)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/qclqcrrt79
                  ${PROJECT_SOURCE_DIR}/sparse/include/hvsparse
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Only the C interface of the module (its entries and its view entries):
# the C++ operations behind it are internal to it.
install(FILES ${PROJECT_SOURCE_DIR}/utility/include/hvsparseutil/HVSparseMatrixUtilAbi.h
              ${PROJECT_SOURCE_DIR}/utility/include/hvsparseutil/HVSparseMatrixViewAbi.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hvsparseutil)

foreach(export HVSparseMatrixUtilTargets HVSparseMatrixUtilEngineTargets)
  install(EXPORT ${export} NAMESPACE hvsparseutil:: DESTINATION ${HV_INSTALL_CMAKEDIR})
endforeach()

write_basic_package_version_file(${PROJECT_BINARY_DIR}/HVSparseMatrixUtilConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/HVSparseMatrixUtilConfig.cmake
              ${PROJECT_BINARY_DIR}/HVSparseMatrixUtilConfigVersion.cmake
  DESTINATION ${HV_INSTALL_CMAKEDIR})

# The pkg-config files find the prefix from where they lie (${pcfiledir}), so
# that an installed tree can move.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "The pkg-config files need CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH HV_PC_PREFIX /prefix/${HV_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" HV_PC_PREFIX "${HV_PC_PREFIX}")
foreach(pc qclqcrrt79 hvsparsematrixutil)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/pkgconfig/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${HV_INSTALL_PKGCONFIGDIR})
endforeach()
