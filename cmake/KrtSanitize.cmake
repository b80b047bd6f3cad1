# Sanitizer builds. KRT_SANITIZE names the sanitizers, comma-separated as the
# compilers take them (e.g. "address,undefined"); every target of the tree,
# the stand-in host included, is then built and linked with them.
#
# krt_sanitizer_flags(VAR LIST) gives the compile and link flags for LIST, so
# that other builds (e.g. fuzz targets) use the same ones: undefined behaviour
# stops the program instead of being reported and passed over.
function(krt_sanitizer_flags var list)
  set(_flags "-fsanitize=${list}" -fno-omit-frame-pointer)
  if(list MATCHES "undefined")
    list(APPEND _flags -fno-sanitize-recover=undefined)
  endif()
  set(${var} ${_flags} PARENT_SCOPE)
endfunction()

set(KRT_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(KRT_SANITIZE)
  krt_sanitizer_flags(_krt_sanitize_flags "${KRT_SANITIZE}")
  add_compile_options(${_krt_sanitize_flags})
  add_link_options(${_krt_sanitize_flags})
  # GCC's flow analysis sees the sanitizers' checks as paths that read
  # uninitialised values (in the standard library's own headers); the normal
  # build keeps this warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  message(STATUS "Sanitizers: ${KRT_SANITIZE}")
endif()
