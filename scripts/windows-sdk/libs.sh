#!/usr/bin/env bash
# The SDK's library layer (run by scripts/windows-sdk.sh), on top of its Qt: nlohmann-json, qrcodegen,
# libssh (libgcrypt, zlib from Debian's mingw packages), protobuf 3.21 (static, with its lite runtime),
# QCoro, zbar with a small iconv, and GoogleTest.
set -euo pipefail
layer=$1
prefix=$layer/prefix
here=$(cd "$(dirname "$0")" && pwd)
src=$KELMO_WINSDK_DIR/src
host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
mkdir -p "$prefix/include" "$prefix/lib"

fetch_source nlohmann-json3 json
build_step "$layer" json "$src/json" -DJSON_BuildTests=OFF

# qrcodegen: one C++ file, compiled as Debian does.
fetch_source qr-code-generator qrcodegen
if [[ ! -f $layer/.done-qrcodegen ]]; then
  mkdir -p "$prefix/include/qrcodegen" "$layer/build"
  cp "$src/qrcodegen/cpp/qrcodegen.hpp" "$prefix/include/qrcodegen/"
  $cxx -O2 -std=c++17 -c "$src/qrcodegen/cpp/qrcodegen.cpp" -o "$layer/build/qrcodegen.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libqrcodegencpp.a" "$layer/build/qrcodegen.o"
  touch "$layer/.done-qrcodegen"
fi

fetch_source libssh libssh
build_step "$layer" libssh "$src/libssh" -DWITH_GCRYPT=ON -DWITH_ZLIB=ON -DWITH_GSSAPI=OFF \
  -DWITH_SERVER=OFF -DWITH_EXAMPLES=OFF -DWITH_PCAP=OFF -DUNIT_TESTING=OFF -DWITH_NACL=OFF

# The host's protoc (Debian's, the same 3.21.12) writes the code; this is the run time it needs.
fetch_source protobuf protobuf
build_step "$layer" protobuf "$src/protobuf" -Dprotobuf_BUILD_TESTS=OFF \
  -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_WITH_ZLIB=OFF


# mingw-w64 has no iconv, which zbar's QR decoder needs for the texts' character sets.
if [[ ! -f $layer/.done-iconv ]]; then
  mkdir -p "$layer/build"
  cp "$here/iconv/iconv.h" "$prefix/include/"
  $cc -O2 -Wall -Werror -c "$here/iconv/iconv.c" -I "$prefix/include" -o "$layer/build/iconv.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libiconv.a" "$layer/build/iconv.o"
  touch "$layer/.done-iconv"
fi

fetch_source zbar zbar
if [[ ! -f $layer/.done-zbar ]]; then
  log=$KELMO_WINSDK_DIR/logs/$(basename "$layer")-zbar.log
  rm -rf "$layer/build/zbar"; mkdir -p "$layer/build"; cp -a "$src/zbar" "$layer/build/zbar"
  (cd "$layer/build/zbar" && autoreconf -fi &&
   ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --enable-static --disable-shared \
     --disable-video --disable-pthread --disable-doc --without-x --without-xshm --without-xv --without-jpeg \
     --without-imagemagick --without-graphicsmagick --without-gtk --without-qt --without-qt5 \
     --without-python --without-java --without-dbus --with-libiconv-prefix="$prefix" \
     CC=$cc CXX=$cxx CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
   nice -n 10 make -j "$J" zbar/libzbar.la) >"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "windows-sdk: zbar failed" >&2; exit 1; }
  cp "$layer/build/zbar/zbar/.libs/libzbar.a" "$prefix/lib/"
  cp "$layer/build/zbar/include/zbar.h" "$prefix/include/"
  mkdir -p "$prefix/include/zbar" && cp "$layer/build/zbar/include/zbar/"*.h "$prefix/include/zbar/"
  touch "$layer/.done-zbar"
fi

# GoogleTest from Debian's own source, which libgtest-dev installs.
build_step "$layer" googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# Last, as the only one that needs the Qt layer. Bookworm's QCoro 0.8 tarball is not served; the next
# release's 0.12 is, and works with Qt 6.4.
fetch_source qcoro qcoro src-next.list
build_step "$layer" qcoro "$src/qcoro" "${host[@]}" -DUSE_QT_VERSION=6 -DQCORO_BUILD_EXAMPLES=OFF \
  -DBUILD_TESTING=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTQUICK=OFF \
  -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTTEST=OFF
