#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (mingw-w64, POSIX threads) from Debian's source packages of the
# host Qt's version, into PREFIX. Sourced by scripts/build-windows, which keys PREFIX by the Qt
# version and a hash of this file: any change here builds a new Qt.
#   build_mingw_qt PREFIX JOBS SOURCE_DIR WORK_DIR
set -euo pipefail

mingw_qt_modules=(qtbase qtshadertools qtimageformats qtmultimedia)
declare -A mingw_qt_packages=(
  [qtbase]=qt6-base [qtshadertools]=qt6-shadertools
  [qtimageformats]=qt6-imageformats [qtmultimedia]=qt6-multimedia
)

# The host Qt's tools (moc, rcc, uic, qsb) generate code for the cross build.
mingw_qt_host_prefix=/usr
mingw_qt_host_cmake=/usr/lib/x86_64-linux-gnu/cmake

write_mingw_qt_toolchain() { # FILE
  cat >"$1" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Only the mingw sysroot: the host's own headers and libraries must not leak in.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
}

# Everything Qt would otherwise look for on the system is taken from its own 3rdparty
# folder, so the DLLs carry it and nothing else has to be shipped.
mingw_qtbase_options=(
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
  -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
  # TLS through Windows' own Schannel: no OpenSSL to ship.
  -DINPUT_openssl=no -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
  # Debian's tarball has no wintab.h.
  -DFEATURE_tabletevent=OFF
  # The Windows platform plugin of 6.4 does not compile without OpenGL.
  -DINPUT_opengl=dynamic
)
mingw_qtimageformats_options=(
  -DFEATURE_system_tiff=OFF -DFEATURE_system_webp=OFF
  -DFEATURE_jasper=OFF -DFEATURE_mng=OFF
)
mingw_sysroot=/usr/x86_64-w64-mingw32
mingw_qtmultimedia_options=(
  # Windows Media Foundation is the backend; no FFmpeg or GStreamer for mingw here.
  -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF
  -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF
  # Its find module spells these libraries as Windows does; mingw's names are lower case.
  -DWMF_MF_LIBRARY=$mingw_sysroot/lib/libmf.a -DWMF_MFUUID_LIBRARY=$mingw_sysroot/lib/libmfuuid.a
  -DWMF_MFPLAT_LIBRARY=$mingw_sysroot/lib/libmfplat.a -DWMF_MFCORE_LIBRARY=$mingw_sysroot/lib/libmfcore.a
  -DWMF_PROPSYS_LIBRARY=$mingw_sysroot/lib/libpropsys.a
)

# Some sources include headers as Windows spells them (<Mferror.h>, "QUrl.h"); mingw's and Qt's
# are lower case. A folder of links, searched last, answers those names.
write_mingw_header_case_links() { # SOURCE_DIR QT_PREFIX LINK_DIR
  local src=$1 qt=$2 dir=$3 header found folder
  mkdir -p "$dir"
  grep -rhoE '#include *[<"][A-Za-z0-9_]+\.h[>"]' "$src/src" | sed -E 's/.*[<"](.*)[>"]/\1/' | sort -u |
    while read -r header; do
      [ "$header" = "${header,,}" ] && continue
      for folder in "$mingw_sysroot/include" "$qt"/include/Qt*; do
        [ -e "$folder/$header" ] && continue 2
        found=$(ls "$folder" | grep -xF "${header,,}" | head -1 || true)
        if [ -n "$found" ]; then
          ln -sf "$folder/$found" "$dir/$header"
          continue 2
        fi
      done
    done
  return 0
}

fetch_mingw_qt_sources() { # SOURCE_DIR VERSION
  local dir=$1 version=$2 m pkg
  mkdir -p "$dir"
  for m in "${mingw_qt_modules[@]}"; do
    pkg=${mingw_qt_packages[$m]}
    if ! compgen -G "$dir/$pkg-$version*/CMakeLists.txt" >/dev/null; then
      (cd "$dir" && apt-get source -qq "$pkg" >/dev/null)
    fi
  done
}

build_mingw_qt() { # PREFIX JOBS SOURCE_DIR WORK_DIR
  local prefix=$1 jobs=$2 src=$3 work=$4 version m pkg srcdir options
  version=$(dpkg-query -W -f='${source:Upstream-Version}' qt6-base-dev | sed 's/+dfsg//')
  fetch_mingw_qt_sources "$src" "$version"
  # Qt records its prefix in what it installs, so it is built in place; the stamp says it is whole.
  rm -rf "$prefix"
  mkdir -p "$prefix" "$work"
  write_mingw_qt_toolchain "$prefix/mingw-toolchain.cmake"
  for m in "${mingw_qt_modules[@]}"; do
    pkg=${mingw_qt_packages[$m]}
    srcdir=$(compgen -G "$src/$pkg-$version*/CMakeLists.txt" | head -1)
    srcdir=${srcdir%/CMakeLists.txt}
    echo "== $m from $srcdir"
    rm -rf "$work/$m"
    if [ "$m" = qtbase ]; then
      options=(-DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake"
        -DQT_HOST_PATH="$mingw_qt_host_prefix" -DQT_HOST_PATH_CMAKE_DIR="$mingw_qt_host_cmake"
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${mingw_qtbase_options[@]}")
    else
      options=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)
      if declare -p "mingw_${m}_options" >/dev/null 2>&1; then
        local extra="mingw_${m}_options[@]"
        options+=("${!extra}")
      fi
      write_mingw_header_case_links "$srcdir" "$prefix" "$work/$m-headers"
      options+=(-DCMAKE_CXX_FLAGS="-idirafter $work/$m-headers" -DCMAKE_C_FLAGS="-idirafter $work/$m-headers")
    fi
    cmake -G Ninja -S "$srcdir" -B "$work/$m" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_COMPILER_LAUNCHER=ccache \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${options[@]}"
    cmake --build "$work/$m" --parallel "$jobs"
    cmake --install "$work/$m"
  done
  touch "$prefix/.complete"
}
