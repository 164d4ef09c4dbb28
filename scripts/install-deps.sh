#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
# Idempotent: does nothing (not even `apt-get update`) when all are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # JUCE (modules, VST3 SDK subset) and what its GUI modules compile against
  juce-modules-source juce-modules-source-data
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libpng-dev libjpeg-dev
  # libraries
  libboost-dev libboost-serialization-dev libboost-filesystem-dev
  libboost-system-dev libboost-date-time-dev
  libpoco-dev librapidxml-dev nlohmann-json3-dev libutfcpp-dev libmsgpack-cxx-dev
  libhunspell-dev zlib1g-dev librubberband-dev libsndfile1-dev libsqlite3-dev
  libfftw3-dev robin-map-dev fst-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb evilwm
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
