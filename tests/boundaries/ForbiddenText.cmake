# cmake -DFILES=<file,...> -DFORBID=<regex> -P ForbiddenText.cmake
#   Fails, naming each file and line, when a line of one of the files
#   matches the regular expression: a call or include that a boundary rules
#   out but no include path can hide (both sides share a library).
if(NOT FILES OR NOT FORBID)
  message(FATAL_ERROR "FILES and FORBID are required")
endif()
string(REPLACE "," ";" files "${FILES}")
set(found "")
foreach(f IN LISTS files)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "${f} does not exist")
  endif()
  file(STRINGS ${f} lines REGEX "${FORBID}")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Found what the boundary rules out:${found}")
endif()
