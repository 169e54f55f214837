# Run by CPack on its staging tree before it makes the packages: Debian
# keeps games' programs in /usr/games.
file(GLOB _programs "${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin/afterglow")
foreach(program IN LISTS _programs)
  get_filename_component(_bin "${program}" DIRECTORY)
  get_filename_component(_usr "${_bin}" DIRECTORY)
  file(MAKE_DIRECTORY "${_usr}/games")
  file(RENAME "${program}" "${_usr}/games/afterglow")
  # XScreenSaver's way to the program follows it.
  file(GLOB _hacks "${_usr}/libexec/xscreensaver/afterglow")
  foreach(hack IN LISTS _hacks)
    file(REMOVE "${hack}")
    file(CREATE_LINK "../../games/afterglow" "${hack}" SYMBOLIC)
  endforeach()
  file(GLOB _left "${_bin}/*")
  if(NOT _left)
    file(REMOVE_RECURSE "${_bin}")
  endif()
endforeach()
