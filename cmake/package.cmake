# Debian packages through CPack: `cpack -G DEB` in the build directory makes
#
#   afterglow           the program (in /usr/games, as Debian keeps games),
#                       its manual, menu entry, icons, AppStream data and
#                       shell completion; all a headless machine needs
#                       (zlib, libpng, the C++ runtime)
#   afterglow-window    the window module (SDL2)
#   afterglow-record    the recorder module (libpng) and its video encoders
#                       (ffmpeg's libraries)
#   afterglow-terminal  the terminal module (chafa)
#
# Each package's Depends comes from the shared libraries its files actually
# link (dpkg-shlibdeps); the program recommends the three modules, each of
# which depends on the program of its version.
set(AFTERGLOW_MAINTAINER "afterglow developers <maintainers@afterglow.example.org>" CACHE STRING
  "The packages' maintainer, as Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME afterglow)
set(CPACK_PACKAGE_VENDOR "the afterglow developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${AFTERGLOW_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program window record terminal)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# bin/ becomes games/ in the package; ../lib/afterglow is the same from both.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package-games.cmake")
# The modules need no ldconfig (see package-modules.cmake).
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package-modules.cmake")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${AFTERGLOW_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${AFTERGLOW_HOMEPAGE}")

set(_afterglow_summary "real-time graphics show for a 320x200, 256-colour VGA display")
set(_afterglow_about
  "afterglow recreates a 1990s real-time graphics show byte for byte and plays
it on today's desktops: seven scenes of lightning, a wireframe landscape, a
translucent globe, a folding card, a drifting sprite, a spiral and a noise
reveal.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME afterglow)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${_afterglow_summary}
${_afterglow_about}
.
This package holds the program, which plays the show headless and writes
its trace; the window, the recorder and the terminal player are in the
packages afterglow-window, afterglow-record and afterglow-terminal.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
  "afterglow-window (= ${PROJECT_VERSION}), afterglow-record (= ${PROJECT_VERSION}), afterglow-terminal (= ${PROJECT_VERSION})")
foreach(kind IN ITEMS window record terminal)
  string(TOUPPER ${kind} _k)
  set(CPACK_DEBIAN_${_k}_PACKAGE_NAME afterglow-${kind})
  set(CPACK_COMPONENT_${_k}_DEPENDS program)
endforeach()
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "${_afterglow_summary} (window)
${_afterglow_about}
.
This package plays the show in a resizable window or in fullscreen
(SDL2).")
set(CPACK_DEBIAN_RECORD_DESCRIPTION "${_afterglow_summary} (recorder)
${_afterglow_about}
.
This package renders the show into H.264 or VP9 videos, GIFs and PNG
frames, many times faster than real time (ffmpeg).")
set(CPACK_DEBIAN_TERMINAL_DESCRIPTION "${_afterglow_summary} (terminal)
${_afterglow_about}
.
This package plays the show in a terminal, with sixel or kitty graphics or
true-colour character cells (chafa).")

# Each package carries the copyright and the changelog, compressed as Debian
# wants them.
execute_process(COMMAND date -u -R -d "${AFTERGLOW_RELEASE_DATE}"
  OUTPUT_VARIABLE AFTERGLOW_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file("${_afterglow_dist}/changelog.in" "${CMAKE_BINARY_DIR}/debian/changelog" @ONLY)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/debian/changelog.gz"
  COMMAND gzip -9nkf "${CMAKE_BINARY_DIR}/debian/changelog"
  DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog"
  VERBATIM)
add_custom_target(afterglow_package_docs ALL DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.gz")
foreach(component IN ITEMS program window record terminal)
  set(_name afterglow-${component})
  if(component STREQUAL "program")
    set(_name afterglow)
  endif()
  install(FILES "${_afterglow_dist}/copyright" "${CMAKE_BINARY_DIR}/debian/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${_name}" COMPONENT ${component})
endforeach()

include(CPack)
