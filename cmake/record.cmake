# The record frontend: video files through the ffmpeg libraries, GIF files
# through giflib, PNG frames through libpng. The Debian -dev packages ship
# pkg-config files for ffmpeg; giflib has none, CMake's FindGIF finds it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AFTERGLOW_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
find_package(PNG REQUIRED)
find_package(GIF 5 REQUIRED)
target_link_libraries(afterglow_record_objects PUBLIC PkgConfig::AFTERGLOW_FFMPEG PNG::PNG GIF::GIF)
target_link_libraries(afterglow-record PRIVATE PkgConfig::AFTERGLOW_FFMPEG PNG::PNG GIF::GIF)
