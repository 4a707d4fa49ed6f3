# Installation of the runtime library, the sparse engine headers and the
# utility module, with the CMake package HVSparseMatrixUtil for consumers:
#
#   find_package(HVSparseMatrixUtil CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE hvsparseutil::hvsparse
#                                     hvsparseutil::qclqcrrt79
#                                     hvsparseutil::HVSparseMatrixUtil)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/HVSparseMatrixUtil)

# The module keeps its RUNPATH $ORIGIN: it finds the runtime beside itself.
install(TARGETS qclqcrrt79 hvsparse HVSparseMatrixUtil
  EXPORT HVSparseMatrixUtilTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/qclqcrrt79
                  ${PROJECT_SOURCE_DIR}/sparse/include/hvsparse
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Only the C interface of the module (its entries and its view entries):
# the C++ operations behind it are internal to it.
install(FILES ${PROJECT_SOURCE_DIR}/utility/include/hvsparseutil/HVSparseMatrixUtilAbi.h
              ${PROJECT_SOURCE_DIR}/utility/include/hvsparseutil/HVSparseMatrixViewAbi.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hvsparseutil)

install(EXPORT HVSparseMatrixUtilTargets
  NAMESPACE hvsparseutil::
  DESTINATION ${HV_INSTALL_CMAKEDIR})

# Boost is a dependency of the header-only engine (hvsparse).
file(WRITE ${PROJECT_BINARY_DIR}/HVSparseMatrixUtilConfig.cmake [=[
include(CMakeFindDependencyMacro)
find_dependency(Boost 1.74)
include("${CMAKE_CURRENT_LIST_DIR}/HVSparseMatrixUtilTargets.cmake")
]=])
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HVSparseMatrixUtilConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/HVSparseMatrixUtilConfig.cmake
              ${PROJECT_BINARY_DIR}/HVSparseMatrixUtilConfigVersion.cmake
  DESTINATION ${HV_INSTALL_CMAKEDIR})
