# Installing the program as a desktop program: `cmake --install build
# [--prefix PREFIX]` puts, under PREFIX,
#
#   bin/afterglow                          the program
#   lib/afterglow/afterglow-*.so           the window, recorder (with its video
#                                          encoders) and terminal modules
#                                          (AFTERGLOW_INSTALL_MODULEDIR)
#   share/man/man6/afterglow.6.gz          the manual, made from dist/afterglow.6.txt
#   share/applications/afterglow.desktop   the menu entry
#   share/icons/hicolor/NxN/apps/afterglow.png  icons drawn from a Globe frame
#   share/metainfo/ID.metainfo.xml         the AppStream description
#   share/bash-completion/completions/afterglow
#   share/xscreensaver/config/afterglow.xml   the screensaver's description
#                                          for XScreenSaver's settings
#   libexec/xscreensaver/afterglow         a link to the program where
#                                          XScreenSaver looks for its hacks
#
# The program finds its modules relative to its own location, so the tree
# works wherever it is installed or moved; the build tree keeps them beside
# the program.
include(GNUInstallDirs)

set(AFTERGLOW_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/afterglow" CACHE STRING
  "Where the frontend modules are installed (relative to the prefix)")
set(AFTERGLOW_APP_ID "org.example.afterglow" CACHE STRING "The AppStream component id")
set(AFTERGLOW_HOMEPAGE "https://afterglow.example.org" CACHE STRING "The project's home page")
set(AFTERGLOW_RELEASE_DATE "2026-12-23" CACHE STRING "The date of this version (YYYY-MM-DD)")

get_filename_component(_afterglow_root "${CMAKE_CURRENT_LIST_DIR}/.." REALPATH)
set(_afterglow_dist "${_afterglow_root}/dist")

# The module directory as the program sees it: relative to bin/.
file(RELATIVE_PATH _afterglow_module_rel "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${AFTERGLOW_INSTALL_MODULEDIR}")
set_property(SOURCE "${_afterglow_root}/src/app/modules.cpp" APPEND PROPERTY
  COMPILE_DEFINITIONS "AFTERGLOW_MODULE_DIR=\"${_afterglow_module_rel}\"")

# The manual page, rebuilt when its source changes.
add_executable(afterglow_manpage "${_afterglow_root}/tools/manpage/manpage.cpp")
target_compile_options(afterglow_manpage PRIVATE ${AFTERGLOW_WARNINGS})
set(AFTERGLOW_MANPAGE "${CMAKE_BINARY_DIR}/afterglow.6")
add_custom_command(OUTPUT "${AFTERGLOW_MANPAGE}"
  COMMAND afterglow_manpage "${_afterglow_dist}/afterglow.6.txt" "${AFTERGLOW_MANPAGE}"
          "${PROJECT_VERSION}" "${AFTERGLOW_RELEASE_DATE}"
  DEPENDS afterglow_manpage "${_afterglow_dist}/afterglow.6.txt"
  COMMENT "Making the manual page afterglow.6"
  VERBATIM)
add_custom_command(OUTPUT "${AFTERGLOW_MANPAGE}.gz"
  COMMAND gzip -9nkf "${AFTERGLOW_MANPAGE}"
  DEPENDS "${AFTERGLOW_MANPAGE}"
  VERBATIM)

# Icons at the hicolor theme's usual sizes, cut from a frame the show draws.
set(AFTERGLOW_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_afterglow_icon_dir "${CMAKE_BINARY_DIR}/icons")
add_executable(afterglow_icon "${_afterglow_root}/tools/icon/icon.cpp")
target_link_libraries(afterglow_icon PRIVATE afterglow_picture)
target_compile_options(afterglow_icon PRIVATE ${AFTERGLOW_WARNINGS})
set(_afterglow_icons "")
foreach(size IN LISTS AFTERGLOW_ICON_SIZES)
  list(APPEND _afterglow_icons "${_afterglow_icon_dir}/${size}/afterglow.png")
endforeach()
add_custom_command(OUTPUT ${_afterglow_icons}
  COMMAND afterglow_icon "${_afterglow_icon_dir}" ${AFTERGLOW_ICON_SIZES}
  DEPENDS afterglow_icon
  COMMENT "Drawing the icons"
  VERBATIM)

set(AFTERGLOW_METAINFO "${CMAKE_BINARY_DIR}/${AFTERGLOW_APP_ID}.metainfo.xml")
configure_file("${_afterglow_dist}/afterglow.metainfo.xml.in" "${AFTERGLOW_METAINFO}" @ONLY)

add_custom_target(afterglow_desktop_files ALL DEPENDS "${AFTERGLOW_MANPAGE}.gz" ${_afterglow_icons})
if(TARGET afterglow_tests)
  list(JOIN AFTERGLOW_MODULES " " _afterglow_module_list)
  add_dependencies(afterglow_tests afterglow_desktop_files)
  target_compile_definitions(afterglow_tests PRIVATE
    AFTERGLOW_BUILD_DIR="${CMAKE_BINARY_DIR}"
    AFTERGLOW_CMAKE="${CMAKE_COMMAND}"
    AFTERGLOW_MANPAGE="${AFTERGLOW_MANPAGE}"
    AFTERGLOW_MANPAGE_TOOL="$<TARGET_FILE:afterglow_manpage>"
    AFTERGLOW_METAINFO="${AFTERGLOW_METAINFO}"
    AFTERGLOW_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}"
    AFTERGLOW_INSTALL_MODULEDIR="${AFTERGLOW_INSTALL_MODULEDIR}"
    AFTERGLOW_INSTALL_DATADIR="${CMAKE_INSTALL_DATADIR}"
    AFTERGLOW_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}"
    AFTERGLOW_INSTALL_MANDIR="${CMAKE_INSTALL_MANDIR}"
    AFTERGLOW_INSTALL_COMPONENTS="program ${_afterglow_module_list}")
endif()

# Components: the program with everything a headless machine needs, and one
# per frontend module (their libraries are the heavy ones), so that a
# package of the program alone needs neither SDL2 nor ffmpeg nor chafa.
install(TARGETS afterglow RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT program)
foreach(kind IN LISTS AFTERGLOW_MODULES)
  # Read-only, as shared libraries are: they are loaded, never run. The
  # recorder's video encoders, a module of their own, go with it.
  set(_targets afterglow-${kind})
  if(kind STREQUAL "record")
    list(APPEND _targets afterglow-video)
  endif()
  install(TARGETS ${_targets} LIBRARY DESTINATION "${AFTERGLOW_INSTALL_MODULEDIR}" COMPONENT ${kind}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
install(FILES "${AFTERGLOW_MANPAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6" COMPONENT program)
install(FILES "${_afterglow_dist}/afterglow.bash-completion" RENAME afterglow
  DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" COMPONENT program)
install(FILES "${_afterglow_dist}/afterglow.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT program)
install(FILES "${AFTERGLOW_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT program)
# XScreenSaver runs its programs with its hacks directory (/usr/libexec/
# xscreensaver on Debian) first on PATH and its settings read their
# descriptions from share/xscreensaver/config. The link is relative, so a
# moved tree keeps it; the program finds its modules from where the link
# leads.
install(FILES "${_afterglow_dist}/afterglow.xscreensaver.xml" RENAME afterglow.xml
  DESTINATION "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" COMPONENT program)
file(RELATIVE_PATH _afterglow_hack_target "/prefix/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver"
  "/prefix/${CMAKE_INSTALL_BINDIR}/afterglow")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/xscreensaver")
file(CREATE_LINK "${_afterglow_hack_target}" "${CMAKE_BINARY_DIR}/xscreensaver/afterglow" SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/xscreensaver/afterglow"
  DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" COMPONENT program)
foreach(size IN LISTS AFTERGLOW_ICON_SIZES)
  install(FILES "${_afterglow_icon_dir}/${size}/afterglow.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" COMPONENT program)
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/package.cmake")
