# The window frontend: SDL2 for the window, renderer and keyboard, libpng for
# the F12 screenshots.
find_package(SDL2 REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(afterglow_window_objects PUBLIC SDL2::SDL2 PNG::PNG)
target_link_libraries(afterglow-window PRIVATE SDL2::SDL2 PNG::PNG)

# Xlib, where there is one, lets the window ask the X server whether it has a
# GPU before starting OpenGL. The window tests under Xvfb close the window
# the way a window manager does, with a WM_DELETE_WINDOW message, which needs
# it too; the test target is made after this file runs, so that link is added
# at the end of the directory.
find_package(X11)
if(X11_FOUND)
  target_link_libraries(afterglow_window_objects PUBLIC X11::X11)
  target_link_libraries(afterglow-window PRIVATE X11::X11)
  target_compile_definitions(afterglow_window_objects PRIVATE AFTERGLOW_WINDOW_XLIB=1)
  # Drawing into another program's window (--window-id, --root) sends the
  # picture through shared memory where the server offers it.
  if(X11_Xext_FOUND)
    target_link_libraries(afterglow_window_objects PUBLIC X11::Xext)
    target_link_libraries(afterglow-window PRIVATE X11::Xext)
    target_compile_definitions(afterglow_window_objects PRIVATE AFTERGLOW_WINDOW_XSHM=1)
  endif()
endif()
function(afterglow_window_test_deps)
  if(TARGET afterglow_tests AND X11_FOUND)
    target_link_libraries(afterglow_tests PRIVATE X11::X11)
    target_compile_definitions(afterglow_tests PRIVATE AFTERGLOW_HAVE_X11=1)
  endif()
endfunction()
cmake_language(DEFER CALL afterglow_window_test_deps)
