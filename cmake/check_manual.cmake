# Renders the manual page as man does on a terminal of 80 columns, once with
# the text for Linux and once with the text for Windows (register W, see
# doc/trevik.1), and fails unless each line that a user would copy comes out
# whole: on one line, with its blanks as written and plain ASCII hyphens and
# quotes.
# Run with: cmake -DGROFF=<groff> -DPAGE=<page.1> -P check_manual.cmake
cmake_minimum_required(VERSION 3.25)

# Lines of both texts.
set(expected_0
    "\"-AArea : \""
    "trevik -SAdult -f13,0,40 files.lst"
    "Trevik2 -A- -f13,0,20 -odupes.txt 00-INDEX.TXT"
    "Name  Size  Date  Description"
    "trevik --format=json -odupes.json files.lst"
    "trevik --format=names -oreview.txt files.lst"
    "trevik --ignore=review.txt files.lst")
set(expected_1 ${expected_0})
# The recipes for Linux.
list(APPEND expected_0
     "sed 's/^ //' files.lst > flat.lst"
     "sed -E ':a\\; s/^([^ ]+ +[0-9]+),/\\1/\\; ta' files.lst > plain.lst"
     "for dir in /srv/bbs/files/*/\\; do"
     "[ -f \"$dir/FILES.BBS\" ] || continue"
     "printf '\\nArea : %s\\n' \"$(basename \"$dir\")\""
     "cat \"$dir/FILES.BBS\""
     "done > all.lst"
     "jq -r '.groups[].entries[] | select(.role == \"member\").name' dupes.json")
# The recipes for Windows: PowerShell and the Command Prompt.
list(APPEND expected_1
     "$cp = [Text.Encoding]::GetEncoding(28591)"
     "$text = [IO.File]::ReadAllLines('C:\\bbs\\files.lst', $cp)"
     "$text = $text -replace '^ ', ''"
     "[IO.File]::WriteAllLines('C:\\bbs\\flat.lst', $text, $cp)"
     "$text = $text -replace '(?<=^[^ ]+ +[0-9][0-9,]*),', ''"
     "cd /d C:\\bbs\\files"
     "if exist C:\\bbs\\all.lst del C:\\bbs\\all.lst"
     "for /d %d in (*) do ("
     "if exist \"%d\\FILES.BBS\" ("
     "echo.>> C:\\bbs\\all.lst"
     "echo Area : %d>> C:\\bbs\\all.lst"
     "type \"%d\\FILES.BBS\" >> C:\\bbs\\all.lst"
     "$r = Get-Content dupes.json -Raw -Encoding UTF8 | ConvertFrom-Json"
     "$r.groups.entries | Where-Object role -eq 'member' | ForEach-Object name")

set(failed FALSE)
foreach(windows 0 1)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -rLL=80n -rW${windows} -P-cbou ${PAGE}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "groff failed on ${PAGE}: ${errors}")
  endif()
  string(REPLACE ";" "\\;" escaped "${text}")
  string(REPLACE "[" "<open>" escaped "${escaped}")
  string(REPLACE "]" "<close>" escaped "${escaped}")
  string(REPLACE "\n" ";" lines "${escaped}")
  set(text_failed FALSE)
  foreach(expected IN LISTS expected_${windows})
    string(REPLACE "[" "<open>" expected "${expected}")
    string(REPLACE "]" "<close>" expected "${expected}")
    set(found FALSE)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL expected)
        set(found TRUE)
        break()
      endif()
    endforeach()
    if(NOT found)
      string(REPLACE "<open>" "[" expected "${expected}")
      string(REPLACE "<close>" "]" expected "${expected}")
      message(SEND_ERROR "not whole on a line of its own at 80 columns (W=${windows}): ${expected}")
      set(text_failed TRUE)
    endif()
  endforeach()
  if(text_failed)
    message("${PAGE} rendered at 80 columns with W=${windows}:\n${text}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "lines to copy are broken in ${PAGE}")
endif()
