# Renders the manual page as man does on a terminal of 80 columns and fails
# unless each line that a user would copy comes out whole: on one line, with
# its blanks as written and plain ASCII hyphens.
# Run with: cmake -DGROFF=<groff> -DPAGE=<page.1> -P check_manual.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GROFF} -man -Tutf8 -rLL=80n -P-cbou ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${errors}")
endif()
string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(expected_lines
    "\"-AArea : \""
    "sed -E ':a\\; s/^([^ ]+ +[0-9]+),/\\1/\\; ta' files.lst > plain.lst"
    "trevik -SAdult -f13,0,40 files.lst"
    "Trevik2 -A- -f13,0,20 -odupes.txt 00-INDEX.TXT")
set(failed FALSE)
foreach(expected IN LISTS expected_lines)
  set(found FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL expected)
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    message(SEND_ERROR "not whole on a line of its own at 80 columns: ${expected}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${PAGE} rendered at 80 columns:\n${text}")
endif()
