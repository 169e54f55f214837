# The recorder: GIF files and PNG frames through libpng (afterglow-record),
# video files through the ffmpeg libraries (afterglow-video). The Debian
# -dev packages ship pkg-config files for ffmpeg.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AFTERGLOW_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
find_package(PNG REQUIRED)
target_link_libraries(afterglow_record_objects PUBLIC PNG::PNG)
target_link_libraries(afterglow-record PRIVATE PNG::PNG)
target_link_libraries(afterglow_video_objects PUBLIC PkgConfig::AFTERGLOW_FFMPEG)
target_link_libraries(afterglow-video PRIVATE PkgConfig::AFTERGLOW_FFMPEG)
