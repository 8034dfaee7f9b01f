# Under ThreadSanitizer every test runs with Qt's locks and waits annotated (tests/tsan), and
# the first report ends it with a failure.
set(TARNOK_TSAN_OPTIONS "halt_on_error=1:exitcode=66:history_size=7:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan/qt.supp")
set(TARNOK_TSAN_ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:tarnok_qt_tsan>" "TSAN_OPTIONS=${TARNOK_TSAN_OPTIONS}")

# tarnok_add_test(NAME SOURCES ... LIBS ...)
# One Qt Test executable, registered with CTest and run without a display.
function(tarnok_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(TARNOK_TSAN)
    list(APPEND environment ${TARNOK_TSAN_ENVIRONMENT})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment}"
    TIMEOUT 300)
endfunction()

# tarnok_add_bench(NAME SOURCES ... LIBS ...)
# Benchmarks are built with everything else so that they cannot rot, but only run by hand.
function(tarnok_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
endfunction()
