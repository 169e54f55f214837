# Stored artwork. tools/artgen draws every picture of the show; its output
# is committed under assets/ and compiled into the program here, each .bin
# file becoming a constant array, so nothing is read at run time.
#
#   afterglow_artgen             the generator (also run by the tests, which
#                                check that assets/ is what it draws)
#   afterglow_regenerate_assets  redraws assets/ in the source tree
get_filename_component(AFTERGLOW_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." REALPATH)
set(AFTERGLOW_ASSET_DIR "${AFTERGLOW_ROOT}/assets")

# The browser build only embeds the committed artwork; the generator is a
# tool of the native build.
if(NOT EMSCRIPTEN)
find_package(PNG REQUIRED)

file(GLOB AFTERGLOW_ARTGEN_SOURCES CONFIGURE_DEPENDS "${AFTERGLOW_ROOT}/tools/artgen/*.cpp")
# The card-flip and grey palettes of the previews come from the program's own rules.
add_executable(afterglow_artgen ${AFTERGLOW_ARTGEN_SOURCES} "${AFTERGLOW_ROOT}/src/data/palettes.cpp")
target_include_directories(afterglow_artgen PRIVATE "${AFTERGLOW_ROOT}/src" "${AFTERGLOW_ROOT}/tools/artgen")
target_link_libraries(afterglow_artgen PRIVATE PNG::PNG)
# No fused multiply-add: the drawing must round the same way on every host.
target_compile_options(afterglow_artgen PRIVATE ${AFTERGLOW_WARNINGS} -ffp-contract=off)

add_custom_target(afterglow_regenerate_assets
  COMMAND afterglow_artgen "${AFTERGLOW_ASSET_DIR}"
  DEPENDS afterglow_artgen
  COMMENT "Redrawing the artwork into ${AFTERGLOW_ASSET_DIR}"
  VERBATIM)
endif()

set(_afterglow_embedded
  flip_picture_a:12500
  flip_picture_b:12500
  sprite_picture:6000
  sidebar_picture:12000
  palette_picture:768
  title_mask:64000
  picture_store:23584)
set(_afterglow_embed_dir "${CMAKE_BINARY_DIR}/generated/assets")
file(MAKE_DIRECTORY "${_afterglow_embed_dir}")
foreach(entry IN LISTS _afterglow_embedded)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 size)
  set(out "${_afterglow_embed_dir}/${name}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${AFTERGLOW_ASSET_DIR}/${name}.bin" "-DOUTPUT=${out}"
            "-DNAME=${name}" "-DSIZE=${size}" -P "${AFTERGLOW_ROOT}/tools/embed_asset.cmake"
    DEPENDS "${AFTERGLOW_ASSET_DIR}/${name}.bin" "${AFTERGLOW_ROOT}/tools/embed_asset.cmake"
    COMMENT "Embedding assets/${name}.bin"
    VERBATIM)
  list(APPEND AFTERGLOW_GENERATED_SOURCES "${out}")
endforeach()

# The targets below are defined after this file is included; finish wiring
# them once the whole directory has been read.
function(_afterglow_assets_wire)
  if(TARGET afterglow_tests)
    add_dependencies(afterglow_tests afterglow_artgen)
    target_compile_definitions(afterglow_tests PRIVATE "AFTERGLOW_ARTGEN=\"$<TARGET_FILE:afterglow_artgen>\"")
  endif()
endfunction()
cmake_language(DEFER CALL _afterglow_assets_wire)
