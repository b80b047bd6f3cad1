# Where krt's code lies. The idle service runs a small part of the program, but
# the kernel maps a file's pages in blocks around each one touched, so code
# run here and there keeps most of it resident. With lld at hand every function
# and every datum gets its own section and krt is linked with the functions and
# read-only data listed in src/krt-idle.order (written by bench/idle_order.sh)
# placed first, together.
# Only the placement changes: without lld, or without the list, krt is built
# and linked as before, and a name the list holds that krt lacks is passed over.
#
# krt_code_order(TARGET ORDER_FILE) links TARGET that way.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KRT_HAVE_LLD)
if(KRT_HAVE_LLD)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections> $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)
else()
  message(STATUS "krt: no lld to link with, the idle service's functions keep their place")
endif()

function(krt_code_order target order_file)
  if(NOT KRT_HAVE_LLD)
    return()
  endif()
  if(NOT EXISTS "${order_file}")
    message(STATUS "krt: no ${order_file}, the idle service's functions keep their place")
    return()
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${order_file}"
                      "LINKER:--no-warn-symbol-ordering")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order_file}")
  # A list removed later sends the build through configure again, not into a failure.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${order_file}")
endfunction()
