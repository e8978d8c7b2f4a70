# Helpers shared by the libraries' CMakeLists.
#
# Each library folder holds its sources (in subfolders too), its tests in
# tests/*_test.cpp with fixtures in tests/test-inputs/, and optionally fuzz
# targets in fuzz/*.cpp. The sources are collected by glob so that adding a
# module never needs an edit here.

# qm_library(NAME DEPENDS dep...): a static library of every .cpp below the
# folder except tests/ and fuzz/.
function(qm_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    # A library whose first module has not come yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# qm_tests(LIBRARY DEPENDS dep...): one test program of tests/*_test.cpp,
# each test registered with CTest. Tests find the reference data,
# their fixtures and the qmtool program through compile definitions.
function(qm_tests library)
  if(NOT QM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${library}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QM_REFERENCE_DATA="${QM_REFERENCE_DIR}"
    QM_TEST_INPUTS="${CMAKE_CURRENT_SOURCE_DIR}/tests/test-inputs"
    QM_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QM_QMTOOL="$<TARGET_FILE:qmtool>")
  add_dependencies(${target} qmtool)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()

# qm_fuzzers(LIBRARY): one libFuzzer program per fuzz/*.cpp, built only in
# the fuzzing configuration.
function(qm_fuzzers library)
  if(NOT QM_FUZZ)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    add_executable(fuzz_${stem} ${source})
    target_link_libraries(fuzz_${stem} PRIVATE ${library} -fsanitize=fuzzer)
  endforeach()
endfunction()
