#!/bin/sh
# Fresh Debian 12 machine: install what is needed, build, and run the manager.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/bin/tandry ]; then
  exec build/bin/tandry "$@"
else
  echo "Built. The manager program (tandry) is not there yet: the transport and sync libraries are in build/lib."
fi
