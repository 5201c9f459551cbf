#!/usr/bin/env bash
# Debian's source packages for the recipes, fetched once into a folder and unpacked there. Sourced by
# the recipes that use it, whose cache keys take a hash of this file too (scripts/windows/paths.sh).

# The unpacked source of PACKAGE at VERSION (the newest one served when VERSION is empty).
mingw_package_source() { # SOURCE_DIR PACKAGE [VERSION]
  local dir=$1 pkg=$2 version=${3:-} upstream='[0-9]*' found
  if [ -n "$version" ]; then
    upstream=${version#*:} # the folder drops the epoch and the Debian revision
    upstream=${upstream%-*}
  fi
  found=$(compgen -G "$dir/$pkg-$upstream/debian" | head -1 || true)
  if [ -z "$found" ]; then
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg${version:+=$version}" >/dev/null)
    found=$(compgen -G "$dir/$pkg-$upstream/debian" | head -1)
  fi
  echo "${found%/debian}"
}

# The unpacked source of the host's installed version of a binary package's source.
mingw_host_source() { # SOURCE_DIR HOST_BINARY_PACKAGE
  mingw_package_source "$1" "$(dpkg-query -W -f='${source:Package}' "$2")" \
    "$(dpkg-query -W -f='${source:Version}' "$2")"
}
