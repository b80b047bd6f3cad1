find_package(GTest REQUIRED)
include(GoogleTest)

# krt_test(NAME LABEL SOURCES src... LIBS lib... [ENV VAR=VAL...])
# One GoogleTest binary; each of its tests becomes a CTest test with LABEL
# (unit, sim or e2e).
function(krt_test name label)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KRT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KRT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "LC_ALL=C;TZ=UTC;${T_ENV}")
endfunction()
