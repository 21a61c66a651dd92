#!/usr/bin/env bash
# A first look: installs what the Linux program needs (not the test tools,
# MinGW or Wine, which scripts/test-all.sh brings), builds the program alone
# and opens the bundled sample cache with it, as a double-click on Windows
# would. The program deploys its viewer into build/sample/!Tessra/<n> and
# starts it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

scripts/install-packages.sh program
cmake --preset sample >/dev/null
cmake --build --preset sample

sample=$root/resources/sample.cache
[ -f "$sample" ] || { echo "run-sample: no sample cache at $sample" >&2; exit 1; }

echo "run-sample: build/sample/TessraCacheView $sample"
build/sample/TessraCacheView "$sample"
# The viewer starts without the program waiting for it; give it a moment to
# say what it was started with before the prompt returns.
sleep 1
if [ -d "build/sample/!Tessra" ]; then
  echo "run-sample: deployed viewer folders:"
  find "build/sample/!Tessra" -mindepth 1 -maxdepth 1 -type d | sort -V | sed 's/^/  /'
fi
