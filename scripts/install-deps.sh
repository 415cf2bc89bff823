#!/usr/bin/env bash
# Installs the Debian 12 packages that Velmora needs, through sudo when not
# root; does nothing when all are present.
#
#   install-deps.sh run    what building and running the programs needs
#                          (scripts/start.sh)
#   install-deps.sh test   that and what the tests and the packages need
#                          (scripts/test.sh; the default)
set -euo pipefail

run_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-webengine-dev qt6-svg-dev qt6-translations-l10n
  fonts-ipafont
  libreoffice-calc libreoffice-dev
  zlib1g-dev librsvg2-bin xdg-utils
  libsmbclient-dev
)
test_packages=(
  googletest libgtest-dev libgmock-dev
  xvfb xauth
  python3-openpyxl
  tree time util-linux python3 strace
  clang-format-14 groff-base man-db bash-completion zsh fish
  desktop-file-utils appstream file
  dpkg-dev lintian
  libfuse3-dev fuse3
  e2fsprogs
  samba smbclient libnss-wrapper vde2
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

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
