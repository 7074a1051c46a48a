# cmake -DLIBRARY=<windows library> -DLINKS=<target,...> [-DALLOWED=<target,...>] -P WindowLinks.cmake
#   Fails, naming each, when the windows library links another windows
#   library (galvora_<folder>_ui) that ALLOWED does not list: one windows
#   library reaches another only through the window registry, so neither
#   links the other.
cmake_minimum_required(VERSION 3.20)
if(NOT LIBRARY)
  message(FATAL_ERROR "LIBRARY is required")
endif()
string(REPLACE "," ";" links "${LINKS}")
string(REPLACE "," ";" allowed "${ALLOWED}")
set(found "")
foreach(l IN LISTS links)
  if(l MATCHES "^galvora_.+_ui$" AND NOT l STREQUAL LIBRARY AND NOT l IN_LIST allowed)
    string(APPEND found "\n  ${l}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${LIBRARY} links other windows libraries:${found}")
endif()
