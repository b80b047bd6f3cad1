# Libraries the product and the stand-in host link against (Debian packages).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)

# SQLite and Mbed TLS come from the packages' static archives where they ship
# them: the program then carries only the parts it calls, placed with its own
# code (cmake/KrtCodeOrder.cmake), instead of mapping whole libraries whose
# symbol tables and relocations the loader reads at every start. Without the
# archives the shared libraries are linked, as before.
find_library(SQLITE3_ARCHIVE libsqlite3.a HINTS ${SQLITE3_LIBRARY_DIRS} NO_CACHE)
add_library(krt_sqlite3 INTERFACE)
if(SQLITE3_ARCHIVE)
  list(REMOVE_ITEM SQLITE3_STATIC_LIBRARIES sqlite3)
  target_include_directories(krt_sqlite3 SYSTEM INTERFACE ${SQLITE3_INCLUDE_DIRS})
  target_link_libraries(krt_sqlite3 INTERFACE ${SQLITE3_ARCHIVE} ${SQLITE3_STATIC_LIBRARIES} Threads::Threads
                        ${CMAKE_DL_LIBS})
else()
  target_link_libraries(krt_sqlite3 INTERFACE PkgConfig::SQLITE3)
endif()

# Debian's Mbed TLS 2.28 ships no pkg-config files.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/version.h REQUIRED)
find_library(MBEDCRYPTO_LIBRARY NAMES libmbedcrypto.a mbedcrypto REQUIRED)
find_library(MBEDX509_LIBRARY NAMES libmbedx509.a mbedx509 REQUIRED)
find_library(MBEDTLS_LIBRARY NAMES libmbedtls.a mbedtls REQUIRED)
add_library(krt_mbedtls INTERFACE)
target_include_directories(krt_mbedtls SYSTEM INTERFACE ${MBEDTLS_INCLUDE_DIR})
target_link_libraries(krt_mbedtls INTERFACE ${MBEDTLS_LIBRARY} ${MBEDX509_LIBRARY} ${MBEDCRYPTO_LIBRARY})

find_package(OpenSSL REQUIRED COMPONENTS Crypto)
