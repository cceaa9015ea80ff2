#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when any is missing.
# Sourced by scripts/run, scripts/test and scripts/bench; quiet when everything is in place.
# scripts/package adds the tools that build and check the Debian package (lumvex_install_package_deps).

LUMVEX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl1-mesa-dev
  libgif-dev
  libexpat1-dev
  libopencc-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev hyperfine ripgrep libexpat1-dev
  fonts-arphic-uming fonts-wqy-microhei fonts-hanazono
  xvfb xauth xdotool openbox x11-utils
  poppler-utils
  clang libclang-rt-14-dev
)

# Only for scripts/package: building the .deb (debhelper, the manual pages' and icons' converters)
# and checking it (lintian, the desktop's validators, a clean Debian root to install it into).
LUMVEX_PACKAGE_TOOLS=(
  debhelper dpkg-dev fakeroot
  scdoc librsvg2-bin
  lintian desktop-file-utils appstream man-db
  debootstrap
)

# Prints the packages of the named list (default LUMVEX_PACKAGES) that are not installed.
lumvex_missing_packages() {
  local -n wanted=${1:-LUMVEX_PACKAGES}
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

# Installs the packages of the named list (default LUMVEX_PACKAGES) that are missing.
lumvex_install_deps() {
  local missing
  missing=$(lumvex_missing_packages "${1:-LUMVEX_PACKAGES}")
  [ -z "$missing" ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Missing packages: $missing; run as root or install sudo." >&2
      return 1
    fi
  fi
  echo "Installing: $missing" >&2
  "${sudo[@]}" apt-get update -qq >&2 || return 1
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq $missing >&2 || return 1
}

lumvex_install_package_deps() {
  lumvex_install_deps LUMVEX_PACKAGES && lumvex_install_deps LUMVEX_PACKAGE_TOOLS
}

# Configures (once) and builds one build folder. $1 = folder, rest = extra cmake arguments.
lumvex_build() {
  local dir=$1; shift
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null || return 1
  fi
  if ! cmake --build "$dir" >"$dir/build.log" 2>&1; then
    grep -E 'error|Error|FAILED' "$dir/build.log" | head -40 >&2
    echo "Build failed; the whole log is $dir/build.log" >&2
    return 1
  fi
}
