# Renders the manual page as plain text with Windows line ends, for the
# Windows package, whose users have no man command. The register W set to 1
# selects the page's text for Windows where the program differs there.
# Run with: cmake -DGROFF=<groff> -DINPUT=<page.1> -DOUTPUT=<page.txt> -P man_to_text.cmake
cmake_minimum_required(VERSION 3.25)
# ASCII without overstrikes or escape sequences: bold, italics and
# underlines would show as stray characters in a text editor.
execute_process(COMMAND ${GROFF} -t -man -Tascii -P -cbou -rW1 ${INPUT}
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff failed on ${INPUT}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
