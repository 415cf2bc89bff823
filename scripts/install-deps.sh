#!/usr/bin/env bash
# Installs the Debian 12 packages that Velmora needs to build, run and test,
# through sudo when not root. Does nothing when all are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  qt6-base-dev qt6-webengine-dev qt6-svg-dev qt6-translations-l10n
  fonts-ipafont xvfb xauth
  libreoffice-calc libreoffice-dev
  zlib1g-dev python3-openpyxl
  tree time util-linux python3 strace
  clang-format-14 groff-base bash-completion
  desktop-file-utils appstream librsvg2-bin dpkg-dev file
  libfuse3-dev fuse3
  e2fsprogs man-db xdg-utils
  samba smbclient libsmbclient-dev libnss-wrapper vde2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
