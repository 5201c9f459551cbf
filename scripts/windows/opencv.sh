#!/usr/bin/env bash
# Builds OpenCV's core, imgproc and objdetect (with calib3d, features2d and flann, which objdetect
# needs) for 64-bit Windows (mingw-w64), static, from Debian's source package of exactly the host's
# OpenCV, with the zlib of Debian's source package of the host's zlib, into PREFIX. Sourced by
# scripts/build-windows, which keys PREFIX by the OpenCV version and a hash of this file and sources.sh.
#   build_mingw_opencv PREFIX JOBS SOURCE_DIR WORK_DIR TOOLCHAIN  (the other libraries' mingw-w64 toolchain
#   file: zlib is given by its path, OpenCV looks for nothing else)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

build_mingw_opencv() { # PREFIX JOBS SOURCE_DIR WORK_DIR TOOLCHAIN
  local prefix=$1 jobs=$2 src=$3 work=$4 toolchain=$5 zlib opencv
  zlib=$(mingw_host_source "$src" zlib1g-dev)
  opencv=$(mingw_host_source "$src" libopencv-dev)
  rm -rf "$prefix" "$work"
  mkdir -p "$prefix/lib" "$prefix/include" "$work"
  echo "== zlib"
  # The static library alone: Debian's source has no Windows resource for the DLL.
  cmake -G Ninja -S "$zlib" -B "$work/zlib" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$work/zlib" --parallel "$jobs" --target zlibstatic
  cp "$work/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"
  echo "== opencv"
  # Only what finding faces in a picture needs: no codecs, cameras, GUI, OpenCL or accelerators.
  local off=(IPP OPENCL ITT EIGEN LAPACK PROTOBUF ADE QUIRC FFMPEG GSTREAMER MSMF DSHOW JPEG PNG TIFF WEBP
    OPENJPEG JASPER OPENEXR IMGCODEC_HDR IMGCODEC_SUNRASTER IMGCODEC_PXM IMGCODEC_PFM DIRECTX WIN32UI VTK
    GTK QT TBB OPENMP CAROTENE FLATBUFFERS)
  local options=() name
  for name in "${off[@]}"; do options+=("-DWITH_$name=OFF"); done
  cmake -G Ninja -S "$opencv" -B "$work/opencv" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_LIST=core,imgproc,objdetect \
    -DBUILD_ZLIB=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "${options[@]}" \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF \
    -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF -DBUILD_DOCS=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF \
    -DCPU_BASELINE=SSE2 -DCPU_DISPATCH= >/dev/null
  cmake --build "$work/opencv" --parallel "$jobs"
  cmake --install "$work/opencv" >/dev/null
  touch "$prefix/.complete"
}
