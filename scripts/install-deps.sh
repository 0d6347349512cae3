#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tolvane need
# (with "run": also a Chinese font for the program's own window; with
# "bench": the sqlite3 shell the benchmarks compare against; with "package":
# the tools that build and check the Debian package); does nothing when they
# are all there already.
#   install-deps.sh [run|bench|package]
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-svg-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  unixodbc odbc-postgresql postgresql
  libsqlite3-dev libpq-dev unixodbc-dev
  qtkeychain-qt6-dev
  dbus gnome-keyring libsecret-1-0
  clang libclang-rt-14-dev
)
[[ ${1:-} == run ]] && packages+=(fonts-noto-cjk)
[[ ${1:-} == bench ]] && packages+=(sqlite3)
# dpkg-shlibdeps (dpkg-dev) computes the package's library dependencies;
# lintian reads its manual page through man-db; rsvg-convert redraws the icons.
[[ ${1:-} == package ]] && packages+=(dpkg-dev fakeroot lintian man-db desktop-file-utils appstream xz-utils librsvg2-bin)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
