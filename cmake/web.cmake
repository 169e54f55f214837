# The browser page: build-web/afterglow.html, one self-contained file (the
# WebAssembly, the artwork and the script inlined) that plays from file://
# or any static server. Nothing is fetched at build time: no emscripten
# ports, so the page's own script (src/web/page.js) draws and reads keys,
# and src/web/zlib stands in for the one zlib function the show uses.
if(AFTERGLOW_WEB_ENV)
  set(_launch "${CMAKE_COMMAND}" -E env ${AFTERGLOW_WEB_ENV})
  list(JOIN _launch " " _launch)
  set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${_launch}")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${_launch}")
endif()

file(GLOB _web_sources CONFIGURE_DEPENDS src/web/*.cpp)
add_executable(afterglow
  ${CORE_SOURCES} ${AFTERGLOW_GENERATED_SOURCES} ${_web_sources}
  src/app/keys.cpp src/app/cli.cpp src/app/present_hold.cpp
  src/picture/layout.cpp src/picture/pacing.cpp)
target_include_directories(afterglow PRIVATE src src/web/zlib)
set_target_properties(afterglow PROPERTIES SUFFIX ".html")
# The show never throws; exceptions stay out of the page.
target_compile_options(afterglow PRIVATE ${AFTERGLOW_WARNINGS} -fno-exceptions)
target_link_options(afterglow PRIVATE
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sSINGLE_FILE=1
  -sMINIFY_HTML=0
  -sENVIRONMENT=web
  -sINITIAL_MEMORY=33554432
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -sEXPORTED_FUNCTIONS=_main,_ag_web_play,_ag_web_key,_ag_web_tap,_ag_web_key_table,_ag_web_fit,_ag_web_raw_png,_ag_web_png_size
  "--shell-file=${CMAKE_SOURCE_DIR}/src/web/shell.html"
  "--post-js=${CMAKE_SOURCE_DIR}/src/web/page.js")
set_property(TARGET afterglow APPEND PROPERTY LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/web/shell.html" "${CMAKE_SOURCE_DIR}/src/web/page.js")
