# Warnings on everywhere; -Werror in CI builds.
#
# KRT_WERROR is AUTO, ON or OFF. AUTO (the default) follows the CI
# environment variable of each configure, so a build folder first configured
# outside CI still turns warnings into errors once configured with CI=true.
# ON and OFF decide for the build folder, whatever CI says.
add_compile_options(-Wall -Wextra)

set(_krt_werror_help "Treat warnings as errors: AUTO (follow the CI environment at each configure), ON or OFF")
get_property(_krt_werror_type CACHE KRT_WERROR PROPERTY TYPE)
if(_krt_werror_type STREQUAL "BOOL")
  # Left by the earlier form of this switch, which kept the CI value of the
  # folder's first configure ("true" or OFF); only an ON was surely given.
  set(_krt_werror_kept ON)
  if(NOT KRT_WERROR STREQUAL "ON")
    message(STATUS "KRT_WERROR: the value kept from the first configure gives way to AUTO")
    set(_krt_werror_kept AUTO)
  endif()
  set(KRT_WERROR ${_krt_werror_kept} CACHE STRING "${_krt_werror_help}" FORCE)
endif()
set(KRT_WERROR AUTO CACHE STRING "${_krt_werror_help}")
set_property(CACHE KRT_WERROR PROPERTY STRINGS AUTO ON OFF)

if(KRT_WERROR STREQUAL "AUTO")
  set(_krt_werror "$ENV{CI}")
else()
  set(_krt_werror "${KRT_WERROR}")
endif()
if(_krt_werror)
  add_compile_options(-Werror)
endif()
