#!/usr/bin/env bash
# Installs what the build and the tests need and is not on the machine yet:
# Debian packages (as root or through sudo) and the JS package's npm modules.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  cmake g++ make pkg-config libgtest-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  ffmpeg
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core xvfb xdotool
)

missing=()
for package in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

# The lowest Node.js the package declares is the one the build and tests need.
node_wanted=$(sed -n 's/.*"node": *">=\([0-9]*\)".*/\1/p' js/package.json)
command -v node >/dev/null || { echo "setup: Node.js ($node_wanted or later) is required" >&2; exit 1; }
node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < node_wanted)); then
  echo "setup: Node.js $node_wanted or later is required, found $(node --version)" >&2
  exit 1
fi

# The JS package's modules, and the compilers that check the OpenHarmony
# package (tests/ohos).
for dir in js tests/ohos; do
  if [ -f "$dir/package.json" ]; then
    (cd "$dir" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
  fi
done
