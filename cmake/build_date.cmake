# Writes OUTPUT with the build date in the form "Mmm dd yyyy" (day padded
# with a blank), rewriting the file only when the date has changed.
# SOURCE_DATE_EPOCH is honoured, for reproducible builds.
string(TIMESTAMP month "%b")
string(TIMESTAMP day "%d")
string(TIMESTAMP year "%Y")
string(REGEX REPLACE "^0" " " day "${day}")
set(content "// Generated at build time.\n#include \"options/flavour.h\"\nnamespace trevik {\nconst char* build_date() { return \"${month} ${day} ${year}\"; }\n}  // namespace trevik\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
