# Helpers shared by the libraries' CMakeLists.
#
# Each library folder holds its sources (in subfolders too), its tests in
# tests/*_test.cpp with fixtures in tests/test-inputs/, and optionally fuzz
# targets in fuzz/*.cpp. The sources are collected by glob so that adding a
# module never needs an edit here.

# Compile options by kind of program, for the optimised builds. The
# libraries and the programs a player or packager runs keep the build type's
# optimisation (-O2 in RelWithDebInfo), the speed the benchmarks measure.
# The test programs are compiled at -Og: their units are most of the build
# and spend it on optimising code that runs once (-Og takes about a tenth
# less processor time than -O1 on them, and their tests run as fast),
# while the library code they test stays as optimised as in the program. Everything has line
# tables only (-g1, see the top CMakeLists) unless QM_FULL_DEBUG_INFO asks
# for more; the test programs and the benchmarks keep -g1 even then, since
# they are never what a player runs.
function(qm_test_program_options target)
  target_compile_options(${target} PRIVATE
    $<$<CONFIG:RelWithDebInfo,Release>:-Og>
    $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

function(qm_benchmark_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# Precompiled headers. Most of a unit's compile time goes on parsing the
# headers it includes, the standard library's and fmt's most of all. The
# client library precompiles those once, and each of its units then takes
# about a sixth less processor time, some 100 s of a full build. For the
# other libraries and for the test programs (with GoogleTest's headers) the
# precompiled header cost as much to make and to load as it saved, measured
# target by target, so they compile without one. Only headers from outside
# the tree are precompiled, and the build values' declarations (see
# qm_build_values), so that an edit of ours never remakes it. A
# compiler cache serves precompiled units only when told to be sloppy
# about them, so a tree built through a compiler launcher (ccache)
# compiles without them by default and its units are cached as before;
# every unit still includes what it uses either way.
set(qm_precompile_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qm_precompile_default OFF)
endif()
option(QM_PRECOMPILED_HEADERS "Precompile the standard library's and fmt's headers for the client library" ${qm_precompile_default})

# qm_precompile(TARGET): precompiles the common headers for TARGET.
function(qm_precompile target)
  if(NOT QM_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <deque> <expected> <filesystem>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view>
    <thread> <tuple> <unordered_map> <utility> <variant> <vector> <fmt/format.h>)
endfunction()

# qm_sources_below(VARIABLE FOLDER): the .cpp files under FOLDER but for
# those of its tests/ and fuzz/ folders. The folder names are matched on
# the paths below FOLDER only, so that a checkout which itself lies in a
# folder named so (say ~/fuzz/quillmere) still builds its libraries.
function(qm_sources_below variable folder)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.cpp)
  set(kept)
  foreach(source ${found})
    file(RELATIVE_PATH relative ${folder} ${source})
    if(NOT relative MATCHES "(^|/)(tests|fuzz)/")
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${variable} ${kept} PARENT_SCOPE)
endfunction()

# qm_library(NAME DEPENDS dep...): a static library of every .cpp below the
# folder except tests/ and fuzz/.
function(qm_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  qm_sources_below(sources ${CMAKE_CURRENT_SOURCE_DIR})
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

# qm_build_values(TARGET NAME VALUE [NAME VALUE]...): defines each NAME as
# a macro of TARGET's units that names the text VALUE (generator expressions
# allowed), through a small file written for the target; NUMBER NAME VALUE
# makes an unsigned number instead. Every NAME needs its declaration in
# cmake/build_values.h. The value never appears on a compile command, so the
# units compile to the same object in every checkout and a shared compiler
# cache serves them all.
function(qm_build_values target)
  set(arguments ${ARGN})
  while(arguments)
    list(POP_FRONT arguments name)
    set(kind text)
    if(name STREQUAL "NUMBER")
      set(kind number)
      list(POP_FRONT arguments name)
    endif()
    list(POP_FRONT arguments value)
    if(kind STREQUAL "number")
      set(definition "const unsigned long long qm_value_${name} = ${value}ull;")
    else()
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      set(definition "const char qm_value_${name}[] = \"${value}\";")
    endif()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/build-values/${target}-${name}.cpp)
    file(GENERATE OUTPUT ${file} CONTENT "// Written by CMake for ${target}.\n#include \"cmake/build_values.h\"\n${definition}\n")
    target_sources(${target} PRIVATE ${file})
    target_compile_definitions(${target} PRIVATE ${name}=qm_value_${name})
  endwhile()
  # A precompiled header must come first in a unit, so a target that has
  # one takes the declarations in it rather than on the command line.
  get_target_property(precompiled ${target} PRECOMPILE_HEADERS)
  set(declarations "${CMAKE_SOURCE_DIR}/cmake/build_values.h")
  if(NOT precompiled)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${declarations}>")
  elseif(NOT declarations IN_LIST precompiled)
    target_precompile_headers(${target} PRIVATE "${declarations}")
  endif()
endfunction()

# The files of the generated game content that programs started from the
# build tree read (written by make-content, see tools/CMakeLists.txt).
set(QM_GAME_CONTENT_FILES ${CMAKE_BINARY_DIR}/content/manifest.kdl ${CMAKE_BINARY_DIR}/test-world.hex)

# qm_run_needs(TARGET NEED...): what TARGET's program uses when it runs, the
# programs it starts (by target name) or the generated content
# (`game-content`), made before the program is linked. Not with
# add_dependencies: under Ninja that holds back every unit of TARGET until
# its NEEDs are built, and the test programs' units, most of a full build,
# then waited for the client library and qmtool to be done.
function(qm_run_needs target)
  foreach(need ${ARGN})
    if(need STREQUAL "game-content")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QM_GAME_CONTENT_FILES})
    else()
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${need}>)
    endif()
  endforeach()
endfunction()

# qm_tests(LIBRARY DEPENDS dep...): one test program of tests/*_test.cpp,
# each test registered with CTest. Tests find the reference data,
# their fixtures and the qmtool program through build values.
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
  qm_test_program_options(${target})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
  qm_build_values(${target}
    QM_REFERENCE_DATA "${QM_REFERENCE_DIR}"
    QM_TEST_INPUTS "${CMAKE_CURRENT_SOURCE_DIR}/tests/test-inputs"
    QM_BINARY_DIR "${CMAKE_BINARY_DIR}"
    QM_QMTOOL "$<TARGET_FILE:qmtool>")
  qm_run_needs(${target} qmtool)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
  qm_test_costs(${target})
endfunction()

# qm_test_costs(TARGET): gives the long tests among those gtest_discover_tests
# found in TARGET their cost (cmake/test-costs.cmake), so that a parallel run
# starts them first even in a build folder CTest has no timings of yet. The
# discovered tests are only known once the program is built, so the costs
# are set by a file CTest reads after the discovery's own: called after
# gtest_discover_tests, this appends to the same folder's TEST_INCLUDE_FILES
# behind it.
function(qm_test_costs target)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_costs.cmake")
  file(WRITE "${include_file}"
    "set(qm_discovered_tests \"\${${target}_TESTS}\")\n"
    "include(\"${CMAKE_SOURCE_DIR}/cmake/test-costs.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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

# qm_compile_together(TARGET FILE...): compiles the named sources of TARGET
# (paths relative to the calling folder) as one unit. Most of a small unit's
# compile time goes on the headers it includes (the standard library,
# GoogleTest, fmt, our own), and a group of units that include the same ones
# pays for them once: a full build takes much less processor time. The
# price is an edit recompiling its whole group, so groups stay of units of
# moderate cost, well under the 30 s and 1 GB a unit may take.
#
# The units of a group share one scope: two file-local names alike (in
# anonymous namespaces, or static) or a `using namespace` of one unit that
# changes a call of the next would clash. Each group was checked to compile
# with no new diagnostics; a unit named nowhere compiles alone, so a new
# module needs no edit here. When an edit makes a group clash, give the
# file-local name a distinct one or take the unit out of its group. Names
# that are not sources of TARGET are passed over, and QM_GROUP_UNITS=OFF
# compiles every unit alone.
#
# The group's unit includes its members by their path in the source tree
# (as `#include "client/tests/x_test.cpp"`), so that it is the same text in
# every checkout and a compiler cache shared between checkouts serves it.
option(QM_GROUP_UNITS "Compile the listed groups of units as one unit each" ON)
function(qm_compile_together target)
  if(NOT QM_GROUP_UNITS OR NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(members)
  foreach(file ${ARGN})
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    if(path IN_LIST sources)
      list(APPEND members ${path})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  list(GET members 0 first)
  cmake_path(GET first STEM stem)
  set(content "// Written by CMake: these units of ${target} compile as one.\n")
  foreach(path ${members})
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    string(APPEND content "#include \"${relative}\"\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/together/${target}-${stem}.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${file})
endfunction()
