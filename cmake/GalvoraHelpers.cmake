# galvora_app_library(<folder> SOURCES ... [LIBS ...])
#   The plain C++ model library of an app/ folder: target galvora_<folder>.
#   It never links Qt.
# galvora_app_windows(<folder> SOURCES ... [LIBS ...])
#   The Qt windows of an app/ folder: target galvora_<folder>_ui.
# Both are linked into the galvora executable.
function(galvora_app_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(galvora_${name} STATIC ${A_SOURCES})
  target_include_directories(galvora_${name} PUBLIC ${CMAKE_SOURCE_DIR}/app)
  target_link_libraries(galvora_${name} PUBLIC galvora_platform ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY GALVORA_APP_LIBS galvora_${name})
endfunction()

function(galvora_app_windows name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(galvora_${name}_ui STATIC ${A_SOURCES})
  set_target_properties(galvora_${name}_ui PROPERTIES AUTOMOC ON)
  # Windows use Q_SIGNALS/Q_SLOTS/Q_EMIT: the model's own names (such as a
  # "slots" member) must not be taken for Qt's keywords.
  target_compile_definitions(galvora_${name}_ui PUBLIC QT_NO_KEYWORDS)
  target_include_directories(galvora_${name}_ui PUBLIC ${CMAKE_SOURCE_DIR}/app)
  target_link_libraries(galvora_${name}_ui PUBLIC galvora_platform_qt Qt6::Widgets ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY GALVORA_APP_LIBS galvora_${name}_ui)
endfunction()

# galvora_test(<name> LABEL unit|ui|e2e SOURCES ... [LIBS ...])
#   One GoogleTest binary; every test case becomes a CTest test with the label.
function(galvora_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE galvora_testsupport GTest::gmock_main ${A_LIBS})
  target_compile_definitions(${name} PRIVATE
    GALVORA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(A_LABEL STREQUAL "ui")
    gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
