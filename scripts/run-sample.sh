#!/usr/bin/env bash
# A first look: installs what is missing, builds the Linux program and opens
# the bundled sample cache with it, as a double-click on Windows would.
# The program deploys its viewer into build/linux/!Tessra/<n> and starts it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

scripts/install-packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux

sample=$root/resources/sample.cache
[ -f "$sample" ] || { echo "run-sample: no sample cache at $sample" >&2; exit 1; }

echo "run-sample: build/linux/TessraCacheView $sample"
build/linux/TessraCacheView "$sample"
# The viewer starts without the program waiting for it; give it a moment to
# say what it was started with before the prompt returns.
sleep 1
if [ -d "build/linux/!Tessra" ]; then
  echo "run-sample: deployed viewer folders:"
  find "build/linux/!Tessra" -mindepth 1 -maxdepth 1 -type d | sort -V | sed 's/^/  /'
fi
