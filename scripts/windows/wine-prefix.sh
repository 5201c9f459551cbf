#!/usr/bin/env bash
# The wine of scripts/test-windows and scripts/bench-windows, and a fresh prefix for them. Sourced.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# Wine quiet and without its Mono and Gecko installers, in the prefix FOLDER; the real Windows
# platform plugin on the display. Wine's own font engine for Windows draws no text in line edits;
# FreeType (in Qt) does, as Windows' engine does on Windows.
use_wine_prefix() { # FOLDER
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export QT_QPA_PLATFORM=windows:fontengine=freetype
}

fresh_wine_prefix() {
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
  timeout 600 "$wine" wineboot --init >/dev/null 2>&1
  timeout 600 "$wineserver" -w
}
