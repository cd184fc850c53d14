# Makes the Wine prefix in which the tests of a Windows build run, so that
# the test programs that Wine starts, many at a time, do not race to make
# it. With -DHOLD=ON it also keeps a Wine server running for the prefix, so
# that no test meets a server on its way out. Run by the build, ahead of
# the test discovery, and by ctest (HOLD=ON), as the setup of every test
# under Wine.
# Run with: cmake -DWINE=<wine64> -DWINESERVER=<wineserver> -DPREFIX=<folder> [-DSETARCH=<setarch>]
#           [-DHOLD=ON] -P wine_prefix.cmake
# With SETARCH, Wine runs with the address space laid out the same each time,
# as in the tests (see cmake/mingw-w64-x86_64.cmake).
cmake_minimum_required(VERSION 3.25)
set(ENV{WINEPREFIX} ${PREFIX})
if(SETARCH)
  set(WINE ${SETARCH} x86_64 -R ${WINE})
endif()
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# One maker at a time, should the build and ctest start together.
file(LOCK ${PREFIX}.lock GUARD PROCESS TIMEOUT 600)

# Wine's programs go on in the background, and a program that Wine starts
# first starts Wine's own services too, which outlive it: their output goes
# to no pipe, which would hold this script until they end.
function(run_quietly what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} (${PREFIX}): ${status}")
  endif()
endfunction()

# A prefix that lacks the mark of a finished one, or what the mark stands
# for, being half made or half removed, is made anew.
set(made ${PREFIX}/.made-for-the-tests)
if(NOT EXISTS ${made} OR NOT EXISTS ${PREFIX}/system.reg OR NOT EXISTS ${PREFIX}/drive_c)
  # Wine finds a prefix's server by the folder's inode. A prefix removed
  # while its server ran leaves that server behind, and a new folder that
  # gets the old one's inode would reach it: so the folder is kept, and any
  # server that answers for it is stopped before the folder is emptied.
  file(MAKE_DIRECTORY ${PREFIX})
  execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
  file(GLOB contents LIST_DIRECTORIES true ${PREFIX}/* ${PREFIX}/.*)
  if(contents)
    file(REMOVE_RECURSE ${contents})
  endif()
  run_quietly("wineboot could not make the prefix" ${WINE} wineboot -i)
  # The server writes the registry out as it ends.
  run_quietly("the Wine server did not end" ${WINESERVER} -w)
  file(WRITE ${made} "")
endif()

if(HOLD)
  # A server that stays until a minute after the last program under it has
  # ended: one that ends between two tests could be ending just as the
  # next one connects. A server already running may be one that ends as
  # soon as it is idle, so it gives way first; nothing runs under the
  # prefix now. Its minute starts when its last program ends, so one short
  # program, which also starts Wine's services, makes sure that it ends.
  execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
  run_quietly("no Wine server" ${WINESERVER} -p60)
  run_quietly("Wine cannot run programs" ${WINE} cmd.exe /c exit)
endif()
