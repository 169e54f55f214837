# Under emcmake (the browser build), before the first compiler check:
# Debian's emscripten runs its JavaScript tools with /usr/bin/node and needs
# Debian's node modules (acorn, under /usr/share/nodejs), which another node
# first on PATH would not find; and it wants Debian's own Python. Set here
# for the configure step, and through rule launchers (cmake/web.cmake) for
# every compile and link of the build.
if(CMAKE_TOOLCHAIN_FILE MATCHES "Emscripten")
  set(AFTERGLOW_WEB_ENV "")
  if(IS_DIRECTORY /usr/share/nodejs)
    if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
      set(ENV{NODE_PATH} "/usr/share/nodejs:$ENV{NODE_PATH}")
    else()
      set(ENV{NODE_PATH} "/usr/share/nodejs")
    endif()
    list(APPEND AFTERGLOW_WEB_ENV "NODE_PATH=$ENV{NODE_PATH}")
  endif()
  if(EXISTS /usr/bin/python3)
    set(ENV{EMSDK_PYTHON} /usr/bin/python3)
    list(APPEND AFTERGLOW_WEB_ENV "EMSDK_PYTHON=/usr/bin/python3")
  endif()
endif()
