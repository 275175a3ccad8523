#!/bin/sh
# Installs every package the build and the tests need (Debian 12).
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev \
  libgmime-3.0-dev libsystemd-dev qt6-base-dev xvfb xauth x11-utils \
  iproute2 util-linux
