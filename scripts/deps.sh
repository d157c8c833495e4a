# Sourced by run.sh and test.sh: installs the Debian packages the project
# builds and tests with, when any is missing.

PORTSMITH_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libicu-dev libplist-dev libzip-dev libudev-dev zlib1g-dev
  python3 unzip openssl procps strace
  umockdev libumockdev-dev
  pci.ids usb.ids
  librsvg2-bin
  desktop-file-utils appstream groff-base dpkg-dev binutils file
  xvfb xauth fonts-dejavu-core
)

portsmith_missing_packages() {
  local pkg
  for pkg in "${PORTSMITH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

portsmith_ensure_packages() {
  local missing
  missing=$(portsmith_missing_packages | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  echo "Installing missing packages: $missing"
  local apt=(/usr/bin/apt-get)
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      apt=(sudo /usr/bin/apt-get)
    else
      echo "These packages are missing and this user cannot install them. Run:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
      exit 1
    fi
  fi
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends $missing
}
