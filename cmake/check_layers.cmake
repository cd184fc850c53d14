# Fails when a file includes a header of a layer it may not use, in the
# sources and in the tests, or when a source file outside src/platform
# includes a header of the operating system.
# Run with: cmake -DSOURCE_DIR=<src folder> -DTESTS_DIR=<tests folder> -P check_layers.cmake
#
# The layers, bottom up, and what each may include besides itself. Search
# and report sit side by side: the report needs nothing of the search.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT TESTS_DIR)
  message(FATAL_ERROR "Run with: cmake -DSOURCE_DIR=<src folder> -DTESTS_DIR=<tests folder> -P check_layers.cmake")
endif()
set(layers platform base options reader search report app)
set(allowed_platform "")
set(allowed_base "platform")
set(allowed_options "platform;base")
set(allowed_reader "platform;base;options")
set(allowed_search "platform;base;options;reader")
set(allowed_report "platform;base;options;reader")
set(allowed_app "platform;base;options;reader;search;report")

# The tests of tests/<layer> may include the headers of their layer and of
# the layers below, src's and the tests' own alike, since their program links
# only that layer's library. The end-to-end tests, tests/e2e, start the
# executables and include none. Tests may include system headers: they set
# up the files, pipes and signals that the program meets.
set(allowed_e2e "")

# The layer of each file of tests/support, by its name without extension.
# "none" uses nothing of the program, so that every test may have it.
set(support_test_support none)          # temporary files, line ends, fixtures
set(support_fifo none)                  # a FIFO with its writer
set(support_run_program none)           # starting an executable (with the
set(support_run_program_posix none)     # system's part in one of these two)
set(support_run_program_windows none)
set(support_send_ctrl_c none)           # a program of its own (Windows)
set(support_console_capture base)       # the console into strings
set(support_records reader)             # a run's records, hand-built lists
set(support_faulty_system platform)     # a System that fails a chosen call
set(support_memory_system platform)     # a System whose files are in memory
set(allowed_none "")

# Whether a file at layer `user` may include a header at layer `used`.
function(may_use user used result)
  if(used STREQUAL "none" OR used STREQUAL user OR used IN_LIST allowed_${user})
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The layer of a file of tests/support named `name`, or "" when none is given.
function(support_layer name result)
  get_filename_component(stem "${name}" NAME_WE)
  if(DEFINED support_${stem})
    set(${result} "${support_${stem}}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

# Appends to `failures` what is wrong with the includes of `file`, shown as
# `shown`, which sits at layer `layer`. In the tests, `support/` headers
# count at their own layers.
function(check_includes file shown layer in_tests)
  set(found "")
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/([^\"]*)\"")
      set(target "${CMAKE_MATCH_1}")
      set(used "${target}")
      if(in_tests AND target STREQUAL "support")
        support_layer("${CMAKE_MATCH_2}" used)
        if(used STREQUAL "")
          string(APPEND found "${shown}: support/${CMAKE_MATCH_2} has no layer in check_layers.cmake\n")
          continue()
        endif()
      endif()
      may_use("${layer}" "${used}" ok)
      if(NOT ok)
        string(APPEND found "${shown} (layer ${layer}) may not include layer ${used}: ${line}\n")
      endif()
    elseif(NOT in_tests AND line MATCHES "#[ \t]*include[ \t]*<(sys/|unistd\\.h|signal\\.h|fcntl\\.h|windows\\.h|io\\.h|pthread\\.h|dirent\\.h|termios\\.h|poll\\.h)")
      if(NOT layer STREQUAL "platform")
        string(APPEND found "${shown}: only src/platform talks to the system: ${line}\n")
      endif()
    endif()
  endforeach()
  set(failures "${failures}${found}" PARENT_SCOPE)
endfunction()

set(failures "")
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT folder IN_LIST layers)
    string(APPEND failures "src/${source}: in no known folder\n")
    continue()
  endif()
  check_includes("${SOURCE_DIR}/${source}" "src/${source}" "${folder}" FALSE)
endforeach()

get_filename_component(TESTS_DIR "${TESTS_DIR}" ABSOLUTE)
file(GLOB_RECURSE tests RELATIVE "${TESTS_DIR}" "${TESTS_DIR}/*.h" "${TESTS_DIR}/*.cpp")
list(FILTER tests EXCLUDE REGEX "^data/")  # lists and reports, no code
foreach(test IN LISTS tests)
  string(REGEX MATCH "^[^/]+" folder "${test}")
  if(folder STREQUAL "support")
    support_layer("${test}" layer)
    if(layer STREQUAL "")
      string(APPEND failures "tests/${test}: has no layer in check_layers.cmake\n")
      continue()
    endif()
  elseif(folder IN_LIST layers OR folder STREQUAL "e2e")
    set(layer "${folder}")
  else()
    string(APPEND failures "tests/${test}: in no known folder\n")
    continue()
  endif()
  check_includes("${TESTS_DIR}/${test}" "tests/${test}" "${layer}" TRUE)
endforeach()

if(failures)
  message(FATAL_ERROR "Layer check failed:\n${failures}")
endif()
list(LENGTH sources source_count)
list(LENGTH tests test_count)
message(STATUS "Layer check: ${source_count} files in src, ${test_count} in tests, every include points down")
