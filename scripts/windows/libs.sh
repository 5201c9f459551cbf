#!/usr/bin/env bash
# Builds the libraries Pictora links besides Qt for 64-bit Windows (mingw-w64), all static, from
# Debian's source packages, into PREFIX. Sourced by scripts/build-windows, which keys PREFIX by a
# hash of this file.
#   build_mingw_libs PREFIX JOBS SOURCE_DIR WORK_DIR
set -euo pipefail

mingw_lib_packages=(sqlite3 zint simdjson nlohmann-json3 openssl cpp-httplib)
mingw_host=x86_64-w64-mingw32

fetch_mingw_lib_sources() { # SOURCE_DIR
  local dir=$1 pkg
  mkdir -p "$dir"
  for pkg in "${mingw_lib_packages[@]}"; do
    if ! compgen -G "$dir/$pkg-[0-9]*/debian" >/dev/null; then
      (cd "$dir" && apt-get source -qq "$pkg" >/dev/null)
    fi
  done
}

mingw_lib_source() { # SOURCE_DIR PACKAGE
  local found
  found=$(compgen -G "$1/$2-[0-9]*/debian" | head -1)
  echo "${found%/debian}"
}

mingw_cmake_lib() { # PREFIX JOBS SOURCE BUILD [cmake options...]
  local prefix=$1 jobs=$2 src=$3 build=$4
  shift 4
  rm -rf "$build"
  cmake -G Ninja -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build"
}

# The amalgamation is generated on the host (it needs tclsh), then compiled for Windows.
build_mingw_sqlite() { # PREFIX SOURCE BUILD
  local prefix=$1 src=$2 build=$3
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/configure" --disable-tcl >/dev/null && make -s sqlite3.c sqlite3.h >/dev/null)
  "$mingw_host-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -c "$build/sqlite3.c" \
    -o "$build/sqlite3.o"
  "$mingw_host-ar" rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$src/src/sqlite3ext.h" "$prefix/include/"
}

build_mingw_openssl() { # PREFIX JOBS SOURCE BUILD
  local prefix=$1 jobs=$2 src=$3 build=$4
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/Configure" mingw64 no-shared no-tests no-module \
    --prefix="$prefix" --libdir=lib CC="ccache $mingw_host-gcc-posix" RC="$mingw_host-windres" \
    AR="$mingw_host-ar" RANLIB="$mingw_host-ranlib" >/dev/null &&
    make -s -j"$jobs" build_libs >/dev/null && make -s install_dev >/dev/null)
}

# cpp-httplib is used header-only; the demo's simulator serves through it.
install_mingw_httplib() { # PREFIX SOURCE
  local prefix=$1 src=$2
  cp "$src/httplib.h" "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header only)
Version: $(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$src/httplib.h")
Libs: -lws2_32 -lcrypt32
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT
PC
}

build_mingw_libs() { # PREFIX JOBS SOURCE_DIR WORK_DIR QT_TOOLCHAIN
  local prefix=$1 jobs=$2 src=$3 work=$4
  fetch_mingw_lib_sources "$src"
  rm -rf "$prefix"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$work"
  cat >"$prefix/mingw-toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $mingw_host-gcc-posix)
set(CMAKE_CXX_COMPILER $mingw_host-g++-posix)
set(CMAKE_RC_COMPILER $mingw_host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$mingw_host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
  echo "== sqlite3"
  build_mingw_sqlite "$prefix" "$(mingw_lib_source "$src" sqlite3)" "$work/sqlite3"
  echo "== zint"
  # No PNG (the cards draw its vector output), no Qt.
  mingw_cmake_lib "$prefix" "$jobs" "$(mingw_lib_source "$src" zint)" "$work/zint" \
    -DZINT_STATIC=ON -DZINT_USE_PNG=OFF -DZINT_USE_QT=OFF
  # Linked in, by the name the program looks for; its DLL and command line are not wanted.
  mv "$prefix/lib/libzint-static.a" "$prefix/lib/libzint.a"
  rm -f "$prefix/lib/libzint.dll.a" "$prefix/bin/libzint.dll" "$prefix/bin/zint.exe"
  echo "== simdjson"
  mingw_cmake_lib "$prefix" "$jobs" "$(mingw_lib_source "$src" simdjson)" "$work/simdjson" \
    -DSIMDJSON_DEVELOPER_MODE=OFF
  echo "== nlohmann-json"
  mingw_cmake_lib "$prefix" "$jobs" "$(mingw_lib_source "$src" nlohmann-json3)" "$work/nlohmann" \
    -DJSON_BuildTests=OFF -DJSON_Install=ON
  echo "== openssl"
  build_mingw_openssl "$prefix" "$jobs" "$(mingw_lib_source "$src" openssl)" "$work/openssl"
  echo "== cpp-httplib"
  install_mingw_httplib "$prefix" "$(mingw_lib_source "$src" cpp-httplib)"
  touch "$prefix/.complete"
}
