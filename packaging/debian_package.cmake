# The Debian package: `cpack -G DEB` (or `cmake --build build --target
# package`) in the build folder writes bmp16_VERSION_ARCH.deb with what
# `cmake --install` installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bmp16)
set(CPACK_PACKAGE_VENDOR "The bmp16 developers")
set(CPACK_PACKAGE_CONTACT "The bmp16 developers <bmp16@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BMP viewer for a 640x480 screen of 16 colours")
set(CPACK_PACKAGE_DESCRIPTION
    "bmp16 shows BMP pictures the way a 640x480 display of 16 colours, each
chosen from an 18-bit range, would show them. It lists the bitmaps of a
directory, asks for a name, checks the header and lets you choose a
standard or an optimized 16-colour palette and nearest-colour or
error-diffusion drawing.

bmp16 is the viewer in a desktop window; bmp16-render runs the same
viewer without a window, its keys taken from a script, and saves the final
screen as a 16-colour PNG.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # bmp16_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, worked out from the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
