#!/usr/bin/env bash
# Builds libpq, PostgreSQL's client library, for 64-bit Windows (mingw-w64) from Debian's source package
# of the host's libpq, with TLS through OpenSSL from Debian's source package of OpenSSL (the newest one
# served: the host's own version may be gone from the archive), both as DLLs, into PREFIX: bin/ holds
# the DLLs the program ships, lib/ and include/ what it links against. Sourced by scripts/build-windows,
# which keys PREFIX by the libpq version and a hash of this file and sources.sh.
#   build_mingw_libpq PREFIX JOBS SOURCE_DIR WORK_DIR
set -euo pipefail

mingw_libpq_host=x86_64-w64-mingw32

source "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

# libcrypto-3-x64.dll and libssl-3-x64.dll with their import libraries; no static ones, so nothing
# links OpenSSL in by accident.
build_mingw_shared_openssl() { # PREFIX JOBS SOURCE BUILD
  local prefix=$1 jobs=$2 src=$3 build=$4
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/Configure" mingw64 shared no-tests no-module \
    --prefix="$prefix" --libdir=lib CC="ccache $mingw_libpq_host-gcc-posix" RC="$mingw_libpq_host-windres" \
    AR="$mingw_libpq_host-ar" RANLIB="$mingw_libpq_host-ranlib" >/dev/null &&
    make -s -j"$jobs" build_libs >/dev/null && make -s install_dev install_runtime_libs >/dev/null)
  rm -f "$prefix/lib/libcrypto.a" "$prefix/lib/libssl.a"
}

# Only the client library and what it is made of (src/port, src/common); no server, no tools.
build_mingw_libpq_dll() { # PREFIX JOBS SOURCE BUILD
  local prefix=$1 jobs=$2 src=$3 build=$4
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/configure" --host="$mingw_libpq_host" --prefix="$prefix" \
    CC="ccache $mingw_libpq_host-gcc-posix" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
    --with-ssl=openssl --without-readline --without-zlib --without-icu --without-llvm >/dev/null &&
    make -s -j"$jobs" -C src/interfaces/libpq >/dev/null && make -s -C src/interfaces/libpq install >/dev/null)
  # The headers libpq-fe.h includes; the DLL's second copy and the internal headers are not wanted.
  cp "$src/src/include/postgres_ext.h" "$build/src/include/pg_config_ext.h" "$prefix/include/"
  rm -rf "$prefix/lib/libpq.dll" "$prefix/include/postgresql" "$prefix/share"
}

build_mingw_libpq() { # PREFIX JOBS SOURCE_DIR WORK_DIR
  local prefix=$1 jobs=$2 src=$3 work=$4 openssl postgresql
  openssl=$(mingw_package_source "$src" openssl)
  postgresql=$(mingw_host_source "$src" libpq-dev)
  rm -rf "$prefix" "$work"
  mkdir -p "$prefix" "$work"
  echo "== openssl from $openssl"
  build_mingw_shared_openssl "$prefix" "$jobs" "$openssl" "$work/openssl"
  echo "== libpq from $postgresql"
  build_mingw_libpq_dll "$prefix" "$jobs" "$postgresql" "$work/libpq"
  touch "$prefix/.complete"
}
