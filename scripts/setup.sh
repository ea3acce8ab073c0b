#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test, only when missing,
# then fetches the text recogniser's models (scripts/fetch_models.sh). Needs root (apt-get) when
# a package is missing. Safe to run again: it does nothing once everything is present.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git ccache
  # tests; the window's tests switch Qt's accessibility on as a screen reader does (Qt's private
  # platform headers)
  libgtest-dev googletest xvfb xauth dbus-daemon qt6-base-private-dev
  # Qt 6 (model, interface, command-line front end)
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins
  # the window and the kit's dialogs: Qt Quick and the QML modules they import, Qt SVG for
  # the window's symbols; qmllint (in qt6-declarative-dev-tools) for the tests
  qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtquick-window
  qml6-module-qt-labs-folderlistmodel qml6-module-qttest
  # desktop integration: the .desktop file is checked by the install test
  desktop-file-utils
  # translations: lupdate/lrelease and their CMake functions
  qt6-l10n-tools qt6-tools-dev
  # fonts, shaping and rasterising
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libicu-dev
  # parallel scan
  libtbb-dev
  # scan model: text recognition (its models come from npm, below), HEIC and PDF pictures, D-Bus
  libtesseract-dev libleptonica-dev npm
  libheif-dev libpoppler-cpp-dev libtiff-dev libqt6dbus6
  # long fuzzing runs of picture decoding (scripts/fuzz.sh): clang with libFuzzer
  clang libclang-rt-14-dev
  # updater: Ed25519 (libsodium), archive inspection (libarchive) and unpacking (bsdtar),
  # test certificates and release signing (openssl)
  libsodium-dev libarchive-dev libarchive-tools openssl
  # fonts the tests read through their own fontconfig configuration
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  # A Node.js installed from elsewhere brings its own npm, which Debian's npm package conflicts with.
  if [[ $p == npm ]] && command -v npm >/dev/null; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Waits for another apt-get (a second set-up running at the same time) instead of failing.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The recogniser's English and French models, checked against their pinned hashes.
bash "$(dirname "$0")/fetch_models.sh"
