# galvora_include_root(<target> <spelling> <folder> [FILES <header>...])
#   Gives <target> its own public include root in the build tree,
#   ${CMAKE_BINARY_DIR}/include/<target>, holding only <spelling> (for
#   example "shared" or "platform/qt"): a link to <folder>, or with FILES a
#   folder of links to just those headers of <folder> (a header-only part of
#   a folder that other libraries also build from). Sources keep their
#   include spellings ("shared/GnrlFunc.h"), and a target sees the headers of
#   the libraries it links and no others: an include that reaches across
#   without a declared dependency does not compile.
function(galvora_include_root target spelling folder)
  cmake_parse_arguments(A "" "" "FILES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(dest ${root}/${spelling})
  get_filename_component(parent ${dest} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(A_FILES)
    if(IS_SYMLINK ${dest})
      file(REMOVE ${dest})
    endif()
    file(MAKE_DIRECTORY ${dest})
    set(wanted "")
    foreach(h ${A_FILES})
      get_filename_component(name ${h} NAME)
      list(APPEND wanted ${dest}/${name})
      _galvora_link(${folder}/${name} ${dest}/${name})
    endforeach()
    # Links to headers no longer listed go (only links: never a followed folder).
    file(GLOB present LIST_DIRECTORIES true ${dest}/*)
    foreach(p ${present})
      if(IS_SYMLINK ${p} AND NOT p IN_LIST wanted)
        file(REMOVE ${p})
      endif()
    endforeach()
  else()
    if(IS_DIRECTORY ${dest} AND NOT IS_SYMLINK ${dest})
      # Was a folder of header links: its links go first, so that removing
      # the folder never follows one.
      file(GLOB present LIST_DIRECTORIES true ${dest}/*)
      foreach(p ${present})
        if(IS_SYMLINK ${p})
          file(REMOVE ${p})
        endif()
      endforeach()
      file(REMOVE_RECURSE ${dest})
    endif()
    _galvora_link(${folder} ${dest})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

function(_galvora_link original link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL original)
      return()
    endif()
  endif()
  file(CREATE_LINK ${original} ${link} SYMBOLIC RESULT failed)
  if(failed)
    message(FATAL_ERROR "Cannot link ${link} to ${original}: ${failed}")
  endif()
endfunction()

# galvora_app_library(<folder> SOURCES ... [LIBS ...])
#   The plain C++ model library of an app/ folder: target galvora_<folder>.
#   It never links Qt.
# galvora_app_windows(<folder> SOURCES ... [LIBS ...] [REGISTER <function>
#                     [CONTEXT <builder>]])
#   The Qt windows of an app/ folder: target galvora_<folder>_ui. With
#   REGISTER, the library's void <function>(app::WindowRegistry&) registers
#   its windows and commands when the program starts: that call is the one
#   place a new windows library registers itself. With CONTEXT, the
#   function takes the library's context as well,
#   <function>(app::WindowRegistry&, const <Context>&), and the program
#   hands it <builder>(): declared in contexts/<builder minus its
#   "Context">.h of galvora_window_contexts (app/contexts/), which builds
#   it from the program's session.
# Both are linked into the galvora executable.
function(galvora_app_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(galvora_${name} STATIC ${A_SOURCES})
  galvora_include_root(galvora_${name} ${name} ${CMAKE_SOURCE_DIR}/app/${name})
  target_link_libraries(galvora_${name} PUBLIC galvora_platform ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY GALVORA_APP_LIBS galvora_${name})
endfunction()

function(galvora_app_windows name)
  cmake_parse_arguments(A "" "REGISTER;CONTEXT" "SOURCES;LIBS" ${ARGN})
  add_library(galvora_${name}_ui STATIC ${A_SOURCES})
  set_target_properties(galvora_${name}_ui PROPERTIES AUTOMOC ON)
  # Windows use Q_SIGNALS/Q_SLOTS/Q_EMIT: the model's own names (such as a
  # "slots" member) must not be taken for Qt's keywords.
  target_compile_definitions(galvora_${name}_ui PUBLIC QT_NO_KEYWORDS)
  galvora_include_root(galvora_${name}_ui ${name} ${CMAKE_SOURCE_DIR}/app/${name})
  target_link_libraries(galvora_${name}_ui PUBLIC galvora_platform_qt Qt6::Widgets galvora_session ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY GALVORA_APP_LIBS galvora_${name}_ui)
  if(A_REGISTER)
    # The program calls this function of the library at start-up, with the
    # window registry (and the library's context, built by the program),
    # to register the windows and commands it offers.
    if(A_CONTEXT)
      set_property(GLOBAL APPEND PROPERTY GALVORA_WINDOW_REGISTRARS "${A_REGISTER}:${A_CONTEXT}")
    else()
      set_property(GLOBAL APPEND PROPERTY GALVORA_WINDOW_REGISTRARS ${A_REGISTER})
    endif()
  endif()
endfunction()

# galvora_session_fixture(<library> <fixture>)
#   <library> owns a state of the program session (composed by the program,
#   app/ProgramComposition.cpp). Every test binary, benchmark and fuzz
#   target that links it, directly or through another library, gets the
#   fixture tests/support/states/<fixture>, which composes that state into
#   each program session the binary makes (tests/support/SessionComposers.h).
#   Compiled once.
function(galvora_session_fixture library fixture)
  add_library(${library}_fixture OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/states/${fixture})
  target_link_libraries(${library}_fixture PRIVATE ${library})
  target_sources(${library} INTERFACE
    $<$<BOOL:$<TARGET_PROPERTY:GALVORA_SESSION>>:$<TARGET_OBJECTS:${library}_fixture>>)
endfunction()

# galvora_test(<name> LABEL unit|ui|e2e SOURCES ... [LIBS ...])
#   One GoogleTest binary; every test case becomes a CTest test with the label.
function(galvora_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # Marks a test binary: one that links the program's code gets a program
  # session of its own for each test (see galvora_session).
  set_target_properties(${name} PROPERTIES GALVORA_SESSION test)
  target_link_libraries(${name} PRIVATE galvora_testsupport GTest::gmock_main galvora_session ${A_LIBS})
  # A prompt the test did not script fails it.
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:galvora_strict_ui_per_test>)
  target_compile_definitions(${name} PRIVATE
    GALVORA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(A_LABEL STREQUAL "ui")
    # A window test registers its windows with the contexts the program
    # hands them (tests/support/WindowContexts.h).
    target_link_libraries(${name} PRIVATE galvora_window_contexts)
    gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Every executable made in a directory (and those below it) runs the
# program's code, if it links it, in one session for its whole process:
# benchmarks and fuzz targets.
function(galvora_process_sessions dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${t} PROPERTIES GALVORA_SESSION process)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    galvora_process_sessions(${d})
  endforeach()
endfunction()
