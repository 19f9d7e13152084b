# The Debian package, `make deb`: CPack over the install rules, in a build configured for /usr.
# Included by dist/CMakeLists.txt, whose made_files it adds to.
if(NOT system_package)
  return()
endif()

set(package_name vga-demos)
# A placeholder until the project has an address of its own.
set(maintainer "vga-demos developers <vga-demos@example.org>")

# What Debian asks of every package: its copyright and its changelog, compressed.
configure_file(copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright COPYONLY)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
     "${package_name} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Built from the project's own install rules by CPack.\n\n"
     " -- ${maintainer}  ${changelog_date}\n")
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  VERBATIM)
list(APPEND made_files ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two 1990s VGA demos for DOS, every frame computed as on the PC")
# CPack puts the summary first and indents the lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A faithful port of two small VGA demo programs for DOS: intro, a four-kilobyte
intro with interference circles, an upward smear, a rotozoom, a sorting wipe
and a credits screen, and burn, a burning front that sweeps across the
screen. Every frame is computed bit for bit as the DOS program computed it,
against a small model of the PC's VGA adapter, BIOS and DOS.

Both play in a window or in a terminal, export their frames as PNG, GIF,
lossless WebP, video (through ffmpeg) or raw frames, and write a web page that
plays both in a browser. The package also holds vga-demos, an XScreenSaver
display mode that plays both one after the other.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${maintainer})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the binaries link, as dpkg-shlibdeps finds them; the console font the text screen
# is drawn with; ffmpeg only for video exports, XScreenSaver only for the hack.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-data)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
# The libretro core plays in a libretro front end, the hack in XScreenSaver.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "retroarch, xscreensaver")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
