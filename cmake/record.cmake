# The record frontend: video files through the ffmpeg libraries, PNG frames
# through libpng. The Debian -dev packages ship pkg-config files for ffmpeg.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AFTERGLOW_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
find_package(PNG REQUIRED)
target_link_libraries(afterglow_record_objects PUBLIC PkgConfig::AFTERGLOW_FFMPEG PNG::PNG)
target_link_libraries(afterglow-record PRIVATE PkgConfig::AFTERGLOW_FFMPEG PNG::PNG)
