# Compresses INPUT into OUTPUT as Debian wants manual pages and changelogs:
# gzip at its best compression, without the name and time of the file, so
# that the same INPUT always gives the same OUTPUT.
# Run with: cmake -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz> -P gzip_file.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${errors}")
endif()
