# The Debian package: `cpack -G DEB` (or `cmake --build build --target
# package`) in the build folder writes bmp16_VERSION_ARCH.deb with what
# `cmake --install` installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bmp16)
set(CPACK_PACKAGE_VENDOR "The bmp16 developers")
set(CPACK_PACKAGE_CONTACT "The bmp16 developers <bmp16@users.noreply.example>")
# The summary and the long description are the source package's
# (debian/control), so that both packages say the same.
file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
if(NOT control MATCHES "\nDescription: ([^\n]*)\n(( [^\n]*\n?)*)")
  message(FATAL_ERROR "debian/control has no Description")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
# Its lines without the one blank that starts each, and " ." as an empty line.
string(REGEX REPLACE "(^|\n) " "\\1" description "${CMAKE_MATCH_2}")
string(REGEX REPLACE "(^|\n)\\.(\n|$)" "\\1\\2" description "${description}")
string(STRIP "${description}" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # bmp16_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, worked out from the binaries by dpkg-shlibdeps.
# Without dpkg-shlibdeps CPack would write a package that depends on
# nothing; packaging/cpack_checks.cmake refuses to then.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The same package from the same sources: packaging/cpack_checks.cmake
# gives every file in it the time of the last commit (SOURCE_DATE_EPOCH).
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake.in ${PROJECT_BINARY_DIR}/cpack_checks.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_checks.cmake)
include(CPack)
