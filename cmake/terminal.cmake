# Terminal frontend: chafa turns the show's picture into terminal cells or
# sixel / kitty graphics.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
target_link_libraries(afterglow_terminal_objects PUBLIC PkgConfig::CHAFA)
target_link_libraries(afterglow-terminal PRIVATE PkgConfig::CHAFA)
