# Fuzz harnesses, fuzz/<folder>/*_fuzz.cpp (the folders mirror src/): one LLVMFuzzerTestOneInput each.
#
# -DAFTERGLOW_FUZZ=ON (clang only): each harness becomes a libFuzzer
#   executable afterglow_fuzz_<name>, built with
#   -fsanitize=fuzzer,address,undefined over a copy of the core compiled with
#   -fsanitize=fuzzer-no-link,address,undefined. `afterglow_fuzzers` builds
#   them all; tools/fuzz.sh runs them.
# Otherwise, with the tests on: each harness is linked with a small replay
#   main, and ctest replays fuzz/corpus/<name> and fuzz/regressions/<name>
#   through it, so every kept input is checked by the ordinary build (and by
#   the sanitizer build) too.
option(AFTERGLOW_FUZZ "Build the libFuzzer harnesses (needs clang)" OFF)

get_filename_component(_afterglow_fuzz_root "${CMAKE_CURRENT_LIST_DIR}/.." REALPATH)
file(GLOB AFTERGLOW_FUZZ_HARNESSES CONFIGURE_DEPENDS "${_afterglow_fuzz_root}/fuzz/*/*_fuzz.cpp")
file(GLOB _afterglow_fuzz_regression_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS
  "${_afterglow_fuzz_root}/fuzz/regressions/*")
# The command-line harnesses also need the two parsers of the program's entry;
# the page's parameters go through them to its own parser.
set(_afterglow_fuzz_parsers "${_afterglow_fuzz_root}/src/app/cli.cpp"
                            "${_afterglow_fuzz_root}/src/app/keys.cpp"
                            "${_afterglow_fuzz_root}/src/app/time_spec.cpp"
                            "${_afterglow_fuzz_root}/src/picture/message.cpp")
set(_afterglow_fuzz_page_params "${_afterglow_fuzz_root}/src/web/params.cpp")

if(AFTERGLOW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "AFTERGLOW_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  set(_afterglow_fuzz_common -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_library(afterglow_fuzz_core OBJECT ${CORE_SOURCES} ${AFTERGLOW_GENERATED_SOURCES} ${_afterglow_fuzz_parsers})
  target_include_directories(afterglow_fuzz_core PUBLIC "${_afterglow_fuzz_root}/src")
  target_compile_options(afterglow_fuzz_core PRIVATE ${AFTERGLOW_WARNINGS}
    -fsanitize=fuzzer-no-link,address,undefined ${_afterglow_fuzz_common})
  target_link_libraries(afterglow_fuzz_core PUBLIC ZLIB::ZLIB)

  enable_testing()
  set(_afterglow_fuzzers "")
  foreach(harness IN LISTS AFTERGLOW_FUZZ_HARNESSES)
    get_filename_component(name "${harness}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name "${name}")
    set(exe afterglow_fuzz_${name})
    add_executable(${exe} "${harness}")
    if(name STREQUAL "params")
      target_sources(${exe} PRIVATE ${_afterglow_fuzz_page_params})
    endif()
    target_include_directories(${exe} PRIVATE "${_afterglow_fuzz_root}/fuzz")
    target_link_libraries(${exe} PRIVATE afterglow_fuzz_core)
    target_compile_options(${exe} PRIVATE ${AFTERGLOW_WARNINGS}
      -fsanitize=fuzzer,address,undefined ${_afterglow_fuzz_common})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
    list(APPEND _afterglow_fuzzers ${exe})
    # -runs=0 executes the given corpus once and fuzzes nothing. libFuzzer
    # refuses a missing directory, so only existing ones are passed (the
    # glob above re-runs cmake when a regression directory appears).
    set(dirs "${_afterglow_fuzz_root}/fuzz/corpus/${name}")
    if(IS_DIRECTORY "${_afterglow_fuzz_root}/fuzz/regressions/${name}")
      list(APPEND dirs "${_afterglow_fuzz_root}/fuzz/regressions/${name}")
    endif()
    add_test(NAME fuzz_regressions.${name} COMMAND ${exe} -runs=0 ${dirs})
  endforeach()
  add_custom_target(afterglow_fuzzers DEPENDS ${_afterglow_fuzzers})
elseif(AFTERGLOW_TESTS)
  foreach(harness IN LISTS AFTERGLOW_FUZZ_HARNESSES)
    get_filename_component(name "${harness}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name "${name}")
    set(exe afterglow_fuzz_replay_${name})
    add_executable(${exe} "${harness}" "${_afterglow_fuzz_root}/fuzz/replay_main.cpp")
    target_include_directories(${exe} PRIVATE "${_afterglow_fuzz_root}/fuzz")
    if(name STREQUAL "cli" OR name STREQUAL "keys")
      target_sources(${exe} PRIVATE ${_afterglow_fuzz_parsers})
    elseif(name STREQUAL "params")
      target_sources(${exe} PRIVATE ${_afterglow_fuzz_parsers} ${_afterglow_fuzz_page_params})
    endif()
    target_link_libraries(${exe} PRIVATE afterglow_core)
    target_compile_options(${exe} PRIVATE ${AFTERGLOW_WARNINGS})
    add_test(NAME fuzz_regressions.${name}
      COMMAND ${exe} "${_afterglow_fuzz_root}/fuzz/corpus/${name}"
              "${_afterglow_fuzz_root}/fuzz/regressions/${name}")
  endforeach()
endif()
