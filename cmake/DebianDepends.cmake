# Run by CPack after the install into its staging folder and before the
# Debian package is made: computes the package's shared-library
# dependencies with one dpkg-shlibdeps call over every ELF file of the
# staging folder and appends them to CPACK_DEBIAN_PACKAGE_DEPENDS, as CPack's
# own dependency scan would (given, then computed, joined by ", "). CPack's
# scan runs `file` once per installed file to find the ELF ones; reading each
# file's first four bytes here finds the same files in a fraction of the time.
#
# CPACK_GALVORA_SHLIBDEPS_PRIVATE_DIRS: folders dpkg-shlibdeps searches for
# the package's own libraries (the build's, which no package provides).
set(_root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${_root}" "${_root}/*")
set(_elf)
foreach(_f IN LISTS _files)
  if(IS_SYMLINK "${_root}/${_f}")
    continue()
  endif()
  file(READ "${_root}/${_f}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    list(APPEND _elf "./${_f}")
  endif()
endforeach()
if(NOT _elf)
  return()
endif()

find_program(_shlibdeps dpkg-shlibdeps REQUIRED)
set(_private)
foreach(_dir IN LISTS CPACK_GALVORA_SHLIBDEPS_PRIVATE_DIRS)
  list(APPEND _private "-l${_dir}")
endforeach()
# dpkg-shlibdeps wants a debian/control and, to resolve $ORIGIN, a DEBIAN
# folder beside the files; neither goes into the package.
file(WRITE "${_root}/debian/control" "")
file(MAKE_DIRECTORY "${_root}/DEBIAN")
execute_process(COMMAND ${_shlibdeps} ${_private} --ignore-missing-info -O ${_elf}
  WORKING_DIRECTORY "${_root}"
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${_root}/debian" "${_root}/DEBIAN")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps could not compute the package's dependencies: ${_err}")
endif()
string(REGEX REPLACE "^.*Depends=" "" _computed "${_out}")
# A package the given list already names (with its own version) is not
# named a second time.
set(_given_names)
foreach(_d IN LISTS CPACK_DEBIAN_PACKAGE_DEPENDS)
  string(REPLACE ", " ";" _entries "${_d}")
  foreach(_e IN LISTS _entries)
    string(REGEX MATCH "^[^ (]+" _name "${_e}")
    list(APPEND _given_names "${_name}")
  endforeach()
endforeach()
string(REPLACE ", " ";" _computed_entries "${_computed}")
set(_kept)
foreach(_e IN LISTS _computed_entries)
  string(REGEX MATCH "^[^ (]+" _name "${_e}")
  list(FIND _given_names "${_name}" _at)
  if(_at EQUAL -1)
    list(APPEND _kept "${_e}")
  endif()
endforeach()
list(JOIN _kept ", " _computed)
if(_computed)
  list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${_computed}")
  list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
