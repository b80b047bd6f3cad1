# KRT_FUZZ=ON: every library is built with clang for libFuzzer's coverage and
# under ASan and UBSan (a finding of UBSan ends the run); the targets of
# tests/fuzz then link libFuzzer's main. scripts/fuzz builds and runs them in
# a build folder of their own.
option(KRT_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(KRT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KRT_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # The same sanitizer flags as the sanitizer pass (KrtSanitize.cmake).
  krt_sanitizer_flags(_krt_fuzz_flags "address,undefined")
  add_compile_options(-fsanitize=fuzzer-no-link ${_krt_fuzz_flags})
  add_link_options(${_krt_fuzz_flags})
endif()

# All fuzz targets, for `cmake --build <dir> --target krt_fuzz_targets`.
add_custom_target(krt_fuzz_targets)

# krt_fuzz_target(NAME SOURCES src... LIBS lib...) makes the executable
# fuzz_NAME. Its seeds are tests/fixtures/fuzz/NAME/, its dictionary
# tests/fixtures/fuzz/NAME.dict when there is one.
function(krt_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_compile_definitions(fuzz_${name} PRIVATE KRT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fixtures/fuzz/${name})
    message(FATAL_ERROR "fuzz target ${name} has no seeds in tests/fixtures/fuzz/${name}")
  endif()
  add_dependencies(krt_fuzz_targets fuzz_${name})
endfunction()
