#!/usr/bin/env bash
# Where the libraries built for Windows live in the cache: one folder per Qt version and recipe.
# Sourced by scripts/build-windows and scripts/test; needs $cache.
mingw_qt_version=$(dpkg-query -W -f='${source:Upstream-Version}' qt6-base-dev 2>/dev/null | sed 's/+dfsg//')
mingw_recipe_hash() { cat "$@" | sha256sum | cut -c1-12; }
_windows_scripts=$(dirname "${BASH_SOURCE[0]}")
mingw_qt_prefix=$cache/mingw-qt-$mingw_qt_version-$(mingw_recipe_hash "$_windows_scripts/qt.sh")
mingw_libs_prefix=$cache/mingw-libs-$(mingw_recipe_hash "$_windows_scripts/libs.sh")
mingw_opencv_version=$(dpkg-query -W -f='${Version}' libopencv-dev 2>/dev/null)
mingw_opencv_prefix=$cache/mingw-opencv-$mingw_opencv_version-$(mingw_recipe_hash "$_windows_scripts/opencv.sh" "$_windows_scripts/sources.sh")
mingw_libpq_version=$(dpkg-query -W -f='${Version}' libpq-dev 2>/dev/null)
mingw_libpq_prefix=$cache/mingw-libpq-$mingw_libpq_version-$(mingw_recipe_hash "$_windows_scripts/libpq.sh" "$_windows_scripts/sources.sh")
