#!/usr/bin/env bash
# The SDK's Qt layer (run by scripts/windows-sdk.sh): qtbase and qtimageformats 6.4.2 from Debian's
# source, with Qt's bundled third-party code; host tools (moc, rcc, uic) from Debian's own Qt.
set -euo pipefail
layer=$1
src=$KELMO_WINSDK_DIR/src
fetch_source qt6-base qtbase
fetch_source qt6-imageformats qtimageformats
# Qt 6.4.2 compiles the DirectWrite font database only with direct2d, which is off here, yet the
# windows plugin asks for it whenever directwrite3 is on.
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$src/qtbase/src/plugins/platforms/windows/qwindowsintegration.cpp"
host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
build_step "$layer" qtbase "$src/qtbase" "${host[@]}" -DBUILD_SHARED_LIBS=ON -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_pkg_config=OFF \
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_direct2d=OFF -DFEATURE_androiddeployqt=OFF \
  -DFEATURE_tabletevent=OFF `# the wintab headers are stripped from Debian's tarball` \
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_ssl=ON -DFEATURE_http2=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
build_step "$layer" qtimageformats "$src/qtimageformats" "${host[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_webp=ON -DFEATURE_system_webp=OFF -DFEATURE_tiff=OFF -DFEATURE_mng=OFF -DFEATURE_jasper=OFF
