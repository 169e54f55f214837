# The browser page in the native build: when emscripten, node, npm and
# Chromium are installed, `cmake --build build` also builds the page into
# build/web/afterglow.html (a build of its own, as `emcmake cmake -S . -B
# build-web` makes it) and ctest plays it in headless Chromium
# (tests/web/page.test.mjs). Without them the build says what is missing
# and goes on without the page.
option(AFTERGLOW_WEB "Build the browser page and test it in Chromium when the tools are installed" ON)
if(NOT AFTERGLOW_WEB OR NOT AFTERGLOW_TESTS OR EMSCRIPTEN)
  return()
endif()

find_program(AFTERGLOW_EMCMAKE emcmake)
find_program(AFTERGLOW_CHROMIUM NAMES chromium chromium-browser)
find_program(AFTERGLOW_NODE NAMES node nodejs)
find_program(AFTERGLOW_NPM npm)
# The page's own inflate needs node alone (and the built page, when there is
# one, for its WebAssembly).
if(AFTERGLOW_NODE)
  add_test(NAME Web.Inflate
    COMMAND "${AFTERGLOW_NODE}" --test --test-reporter=spec "${CMAKE_SOURCE_DIR}/tests/web/inflate.test.mjs")
  set_tests_properties(Web.Inflate PROPERTIES
    ENVIRONMENT "AFTERGLOW_SOURCE_DIR=${CMAKE_SOURCE_DIR};AFTERGLOW_PAGE=${CMAKE_BINARY_DIR}/web/afterglow.html")
endif()
set(_missing "")
foreach(tool EMCMAKE CHROMIUM NODE NPM)
  if(NOT AFTERGLOW_${tool})
    string(TOLOWER "${tool}" _name)
    list(APPEND _missing "${_name}")
  endif()
endforeach()
if(_missing)
  list(JOIN _missing ", " _missing)
  message(STATUS "Browser page: not built and not tested (no ${_missing})")
  return()
endif()

set(_web_dir "${CMAKE_BINARY_DIR}/web")
add_custom_target(afterglow_web ALL
  COMMAND "${AFTERGLOW_EMCMAKE}" "${CMAKE_COMMAND}" -S "${CMAKE_SOURCE_DIR}" -B "${_web_dir}"
          -DCMAKE_BUILD_TYPE=Release -DAFTERGLOW_TESTS=OFF -DAFTERGLOW_BENCH=OFF
  COMMAND "${CMAKE_COMMAND}" --build "${_web_dir}" -j 4
  COMMENT "Building the browser page: build/web/afterglow.html"
  VERBATIM)

# The page's diffusion loop in node (WebAssembly SIMD), against the serial
# definition.
add_test(NAME Web.DiffuseKernels COMMAND "${AFTERGLOW_NODE}" "${_web_dir}/diffuse-kernels-test.js")

add_test(NAME Web.PageInChromium
  COMMAND sh "${CMAKE_SOURCE_DIR}/tests/web/run.sh" "${CMAKE_SOURCE_DIR}/tests/web" "${CMAKE_BINARY_DIR}/web-test")
set_tests_properties(Web.PageInChromium PROPERTIES
  ENVIRONMENT "AFTERGLOW_PAGE=${_web_dir}/afterglow.html;AFTERGLOW_BINARY=$<TARGET_FILE:afterglow>;AFTERGLOW_SOURCE_DIR=${CMAKE_SOURCE_DIR};AFTERGLOW_CHROMIUM=${AFTERGLOW_CHROMIUM};AFTERGLOW_NODE=${AFTERGLOW_NODE};AFTERGLOW_NPM=${AFTERGLOW_NPM}"
  SKIP_RETURN_CODE 77
  TIMEOUT 900
  RUN_SERIAL ON)

# The same page in Firefox ESR (puppeteer-core over WebDriver BiDi) and in
# WebKitGTK (MiniBrowser through WebKitWebDriver, on a private Xvfb). Always
# registered: run.sh skips one whose browser or driver is missing, and fails
# it in CI, where the README's packages bring them.
find_program(AFTERGLOW_FIREFOX firefox-esr)
find_program(AFTERGLOW_WEBKIT_DRIVER WebKitWebDriver)
find_program(AFTERGLOW_MINIBROWSER MiniBrowser NO_DEFAULT_PATH PATHS
  "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/webkit2gtk-4.1" "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/webkit2gtk-4.0")
foreach(_engine Firefox WebKit)
  string(TOLOWER "${_engine}" _name)
  if(_engine STREQUAL "Firefox")
    set(_needs "${AFTERGLOW_FIREFOX}")
    if(NOT AFTERGLOW_FIREFOX)
      set(_needs firefox-esr)
    endif()
  else()
    set(_needs Xvfb "${AFTERGLOW_WEBKIT_DRIVER}" "${AFTERGLOW_MINIBROWSER}")
    if(NOT AFTERGLOW_WEBKIT_DRIVER OR NOT AFTERGLOW_MINIBROWSER)
      set(_needs Xvfb WebKitWebDriver MiniBrowser)
    endif()
  endif()
  add_test(NAME Web.PageIn${_engine}
    COMMAND sh "${CMAKE_SOURCE_DIR}/tests/web/run.sh" "${CMAKE_SOURCE_DIR}/tests/web" "${CMAKE_BINARY_DIR}/web-test"
            engines.test.mjs ${_needs})
  set_tests_properties(Web.PageIn${_engine} PROPERTIES
    ENVIRONMENT "AFTERGLOW_ENGINE=${_name};AFTERGLOW_PAGE=${_web_dir}/afterglow.html;AFTERGLOW_BINARY=$<TARGET_FILE:afterglow>;AFTERGLOW_SOURCE_DIR=${CMAKE_SOURCE_DIR};AFTERGLOW_FIREFOX=${AFTERGLOW_FIREFOX};AFTERGLOW_WEBKIT_DRIVER=${AFTERGLOW_WEBKIT_DRIVER};AFTERGLOW_MINIBROWSER=${AFTERGLOW_MINIBROWSER};AFTERGLOW_NODE=${AFTERGLOW_NODE};AFTERGLOW_NPM=${AFTERGLOW_NPM}"
    SKIP_RETURN_CODE 77
    TIMEOUT 900
    RUN_SERIAL ON)
endforeach()
