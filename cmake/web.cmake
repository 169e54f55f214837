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
  set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${_launch}")
endif()

file(GLOB _web_sources CONFIGURE_DEPENDS src/web/*.cpp)
# The program: afterglow-core.js and afterglow-core.wasm, packed below.
add_executable(afterglow_core_web
  ${CORE_SOURCES} ${AFTERGLOW_GENERATED_SOURCES} ${_web_sources}
  src/app/keys.cpp src/app/cli.cpp src/app/output.cpp src/app/present_hold.cpp
  src/app/playback.cpp src/app/pacing.cpp src/app/status.cpp src/app/key_feed.cpp src/app/player.cpp src/app/time_spec.cpp
  src/app/bench_times.cpp src/picture/layout.cpp src/picture/look.cpp src/picture/message.cpp src/picture/atomic_file.cpp)
target_include_directories(afterglow_core_web PRIVATE src src/web/zlib)
# What runs once a session or once a key, never once a frame (the command
# line and page parameters, key lists, moments, the session's bookkeeping,
# messages), is made small instead of fast: the link keeps each
# function's own choice.
set_source_files_properties(
  src/app/keys.cpp src/app/cli.cpp src/app/output.cpp src/app/status.cpp src/app/time_spec.cpp src/app/player.cpp
  src/app/bench_times.cpp src/picture/message.cpp src/picture/atomic_file.cpp src/web/params.cpp src/web/main.cpp
  TARGET_DIRECTORY afterglow_core_web PROPERTIES COMPILE_OPTIONS "-Oz")
# The glass filler's spans are written with SSE2 intrinsics, which
# emscripten's headers map one to one onto WebAssembly SIMD (the byte
# average, the masks): with -msse2 the page blends sixteen pixels a step
# as the native program does, instead of one.
set_source_files_properties(src/mesh/glass.cpp TARGET_DIRECTORY afterglow_core_web PROPERTIES COMPILE_OPTIONS "-msse2")
set_target_properties(afterglow_core_web PROPERTIES OUTPUT_NAME afterglow-core SUFFIX ".js")
# The show never throws; exceptions stay out of the page. -O3 with the
# WebAssembly SIMD instructions plays the show unpaced about three times
# as fast as -Oz, for some 30 KB more page. Always, also with other flags
# given: link-time optimisation, which lets the scenes inline the small
# routines of the other folders across their files, and the bulk memory
# instructions, which make the page moves and clears (memcpy and memset of
# 64000 bytes) one instruction each instead of calls out to the script
# (every browser with WebAssembly SIMD has them).
set(AFTERGLOW_WEB_FLAGS -O3 -msimd128 CACHE STRING "Optimisation flags of the browser build")
set(_web_always -flto -mbulk-memory)
target_compile_options(afterglow_core_web PRIVATE ${AFTERGLOW_WARNINGS} -fno-exceptions ${AFTERGLOW_WEB_FLAGS}
  ${_web_always})
set(_web_exports _main _ag_web_play _ag_web_query_limit _ag_web_key _ag_web_tap _ag_web_control _ag_web_key_table
    _ag_web_fit _ag_web_raw_png _ag_web_png_size _ag_web_set_look _ag_web_look_name _ag_web_resize _ag_web_paused
    _ag_web_set_keyboard _ag_web_seek _ag_web_timeline _ag_web_moment _ag_web_link_time _malloc _free)
list(JOIN _web_exports "," _web_exports)
target_link_options(afterglow_core_web PRIVATE
  ${AFTERGLOW_WEB_FLAGS} ${_web_always}
  # The show's code calls the host, which waits for the browser: Asyncify
  # unwinds the stack into the page's event loop and back. It instruments
  # every function that may be on the stack when a wait begins (and slows
  # it): those that reach web_wait_until, web_wait_input or web_breathe,
  # and, since it cannot follow them, every function that makes a virtual
  # or std::function call, with all their callers. That is kept as it is,
  # so that whatever comes to sit between the page's entry and the show
  # (a player that plays the show again, the scenes, the host's hooks) is
  # instrumented without being named anywhere.
  #
  # web-asyncify-remove.txt names, by wildcard patterns on the names of
  # the WebAssembly's name section, the functions that make such calls but
  # can never reach a wait: the allocator and printf (they call through
  # function pointers of the C library), the C++ runtime's casts, the looks
  # and the view's drawing (their thread pool's std::function), and the
  # delivery of a key event to the show's key sink. Nothing that can reach
  # a wait may be listed there (a wait inside one of them would break the
  # page at run time). With -sASYNCIFY_ADVISE=1 added to these options the
  # link lists what is instrumented and why: a new entry belongs in the
  # file only if it is there through one of these and cannot wait.
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/cmake/web-asyncify-remove.txt"
  -sENVIRONMENT=web
  -sINITIAL_MEMORY=33554432
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8
  -sEXPORTED_FUNCTIONS=${_web_exports}
  "--pre-js=${CMAKE_SOURCE_DIR}/src/web/inflate.js"
  "--post-js=${CMAKE_SOURCE_DIR}/src/web/page.js")
set_property(TARGET afterglow_core_web APPEND PROPERTY LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/web/inflate.js" "${CMAKE_SOURCE_DIR}/src/web/page.js"
  "${CMAKE_SOURCE_DIR}/cmake/web-asyncify-remove.txt")

# One file: the page around the script, the WebAssembly gzip-compressed and
# inlined (the page inflates it with the browser's DecompressionStream, or
# with src/web/inflate.js where there is none).
find_program(AFTERGLOW_NODE NAMES node nodejs REQUIRED)
set(_page "${CMAKE_BINARY_DIR}/afterglow.html")
add_custom_command(
  OUTPUT "${_page}"
  COMMAND "${AFTERGLOW_NODE}" "${CMAKE_SOURCE_DIR}/tools/web/pack.mjs"
          "${CMAKE_SOURCE_DIR}/src/web/shell.html"
          "$<TARGET_FILE_DIR:afterglow_core_web>/afterglow-core.js"
          "$<TARGET_FILE_DIR:afterglow_core_web>/afterglow-core.wasm" "${_page}"
  DEPENDS afterglow_core_web "${CMAKE_SOURCE_DIR}/src/web/shell.html" "${CMAKE_SOURCE_DIR}/tools/web/pack.mjs"
  COMMENT "Packing afterglow.html"
  VERBATIM)
add_custom_target(afterglow_page ALL DEPENDS "${_page}")

# The heat filter's WebAssembly SIMD loop against the filter written out
# cell by cell, run in node by the native build's tests (Web.DiffuseKernels).
file(GLOB _diffuse_test_sources CONFIGURE_DEPENDS src/data/*.cpp src/display/*.cpp)
add_executable(afterglow_diffuse_kernels_web tests/web/diffuse_kernels_main.cpp src/effects/diffuse.cpp
  ${_diffuse_test_sources} ${AFTERGLOW_GENERATED_SOURCES})
target_include_directories(afterglow_diffuse_kernels_web PRIVATE src tests)
# Both programs compile the embedded assets; one target makes them, before
# either, so that a parallel build never writes the same file twice at once.
add_custom_target(afterglow_web_assets DEPENDS ${AFTERGLOW_GENERATED_SOURCES})
add_dependencies(afterglow_core_web afterglow_web_assets)
add_dependencies(afterglow_diffuse_kernels_web afterglow_web_assets)
set_target_properties(afterglow_diffuse_kernels_web PROPERTIES OUTPUT_NAME diffuse-kernels-test SUFFIX ".js")
target_compile_options(afterglow_diffuse_kernels_web PRIVATE ${AFTERGLOW_WARNINGS} -fno-exceptions ${AFTERGLOW_WEB_FLAGS})
target_link_options(afterglow_diffuse_kernels_web PRIVATE ${AFTERGLOW_WEB_FLAGS} -sENVIRONMENT=node
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)
