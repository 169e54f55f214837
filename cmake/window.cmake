# The window frontend: SDL2 for the window, renderer and keyboard, libpng for
# the F12 screenshots.
find_package(SDL2 REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(afterglow_window_objects PUBLIC SDL2::SDL2 PNG::PNG)
target_link_libraries(afterglow-window PRIVATE SDL2::SDL2 PNG::PNG)

# The window tests under Xvfb close the window the way a window manager does,
# with a WM_DELETE_WINDOW message, which needs Xlib. The test target is made
# after this file runs, so the link is added at the end of the directory.
find_package(X11)
function(afterglow_window_test_deps)
  if(TARGET afterglow_tests AND X11_FOUND)
    target_link_libraries(afterglow_tests PRIVATE X11::X11)
    target_compile_definitions(afterglow_tests PRIVATE AFTERGLOW_HAVE_X11=1)
  endif()
endfunction()
cmake_language(DEFER CALL afterglow_window_test_deps)
