find_package(GTest REQUIRED)
include(GoogleTest)

# The time a test may take before it fails as hung: far above what any needs
# (about 20 s at the most, a few times that on a machine loaded by other
# builds), so a stuck one ends the run instead of holding it. The sanitizers
# slow everything about threefold.
if(KRT_SANITIZE)
  set(_krt_test_timeout 300)
else()
  set(_krt_test_timeout 120)
endif()
# -DKRT_TEST_TIMEOUT=SECONDS sets another.
if(NOT KRT_TEST_TIMEOUT)
  set(KRT_TEST_TIMEOUT ${_krt_test_timeout})
endif()

# krt_test(NAME LABEL SOURCES src... LIBS lib... [ENV VAR=VAL...]
#          [LOADER_ENV VAR=VAL])
# One GoogleTest binary; each of its tests becomes a CTest test with LABEL
# (unit, sim or e2e). The binary's own main sets LC_ALL=C, TZ=UTC and the ENV
# entries before any test runs (ctest's per-test environment cannot carry a
# list through test discovery). LOADER_ENV is the one variable that must be
# set before the process starts (e.g. LD_LIBRARY_PATH); ctest sets it.
function(krt_test name label)
  cmake_parse_arguments(T "" "LOADER_ENV" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/suite_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  # The helpers every test may use (tests/support), by name.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  string(REPLACE ";" "\\;" _env "${T_ENV}")
  target_compile_definitions(${name} PRIVATE
    KRT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KRT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    "KRT_TEST_ENV=\"${_env}\"")
  set(_properties LABELS ${label} TIMEOUT ${KRT_TEST_TIMEOUT})
  if(T_LOADER_ENV)
    list(APPEND _properties ENVIRONMENT "${T_LOADER_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
endfunction()
