# Run by CPack after it has made the packages. CPack gives every package
# with a shared object under /usr/lib a postinst and a postrm that run
# ldconfig; the modules in /usr/lib/afterglow are opened by path and never
# looked up by the dynamic linker, so those scripts would only slow dpkg
# down (and lintian flags them). Each module package is rebuilt without
# them, its files and control data as they were.
find_program(_dpkg_deb dpkg-deb)
if(NOT _dpkg_deb)
  message(WARNING "dpkg-deb not found: the module packages keep CPack's ldconfig scripts")
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree "${deb}.tree")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND "${_dpkg_deb}" --raw-extract "${deb}" "${_tree}" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
  set(_scripts "")
  foreach(script IN ITEMS postinst postrm)
    if(NOT EXISTS "${_tree}/DEBIAN/${script}")
      continue()
    endif()
    file(STRINGS "${_tree}/DEBIAN/${script}" _calls REGEX "^[ \t]*ldconfig[ \t]*$")
    file(STRINGS "${_tree}/DEBIAN/${script}" _lines REGEX "[^ \t]")
    # Only CPack's own script: a shell line, set -e, the test and ldconfig.
    list(LENGTH _lines _count)
    if(_calls AND _count LESS_EQUAL 5)
      list(APPEND _scripts "${_tree}/DEBIAN/${script}")
    endif()
  endforeach()
  if(_scripts)
    file(REMOVE ${_scripts})
    execute_process(COMMAND "${_dpkg_deb}" --root-owner-group -Zgzip --build "${_tree}" "${deb}"
      OUTPUT_QUIET RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "cannot rebuild ${deb}")
    endif()
  endif()
  file(REMOVE_RECURSE "${_tree}")
endforeach()
