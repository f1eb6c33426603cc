#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  ca-certificates g++ cmake ninja-build pkg-config git \
  qt6-base-dev qt6-serialport-dev libqt6opengl6-dev libgl-dev \
  zlib1g-dev libzip-dev libcurl4-openssl-dev \
  libcanberra-dev sound-theme-freedesktop \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  socat python3 xvfb xauth poppler-utils clang libclang-rt-14-dev >/dev/null
