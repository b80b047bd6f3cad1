# krt_layer(NAME DIR LINKS...) makes the static library of one layer from every
# source file in DIR, so adding a file needs no edit here.
function(krt_layer name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${dir})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Adds every sub-folder of DIR that has a CMakeLists.txt.
function(krt_add_subdirs dir)
  file(GLOB _children LIST_DIRECTORIES true ${dir}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# krt_resource_set(TARGET NAME DIR FILES...) compiles the FILES of DIR into
# TARGET as Qt resource set NAME (uncompressed), failing the configuration
# when one is missing.
function(krt_resource_set target name dir)
  set(_qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
  foreach(_file IN LISTS ARGN)
    if(NOT EXISTS "${dir}/${_file}")
      message(FATAL_ERROR "${dir} lacks ${_file}")
    endif()
    string(APPEND _qrc "  <file alias=\"${_file}\">${dir}/${_file}</file>\n")
  endforeach()
  string(APPEND _qrc "</qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc" CONTENT "${_qrc}" @ONLY)
  qt5_add_resources(_rcc "${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc" OPTIONS -no-compress)
  target_sources(${target} PRIVATE ${_rcc})
endfunction()
