# Compiler settings shared by every native target of the project.
add_library(hv_project_options INTERFACE)
target_compile_options(hv_project_options INTERFACE -Wall -Wextra -Wpedantic)
if(HV_WARNINGS_AS_ERRORS)
  target_compile_options(hv_project_options INTERFACE -Werror)
endif()
if(HV_SANITIZE)
  target_compile_options(hv_project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(hv_project_options INTERFACE -fsanitize=address,undefined)
endif()

# Native test executable linked to GoogleTest and registered with CTest. A
# cross build lists its tests when CTest runs, through
# CMAKE_CROSSCOMPILING_EMULATOR, so that building needs no emulator.
if(CMAKE_CROSSCOMPILING)
  set(HV_TEST_DISCOVERY PRE_TEST)
else()
  set(HV_TEST_DISCOVERY POST_BUILD)
endif()
function(hv_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE hv_project_options GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${HV_TEST_DISCOVERY})
endfunction()
