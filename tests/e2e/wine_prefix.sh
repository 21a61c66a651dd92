#!/usr/bin/env bash
# Makes the Wine prefix of the Windows-viewer test once, and starts its
# server; without Wine there is nothing to make.
#   wine_prefix.sh SOURCE_ROOT PREFIX
set -u
command -v wine >/dev/null 2>&1 || { echo "no wine on PATH: no prefix to make"; exit 0; }
# shellcheck source=scripts/wine-env.sh
. "$1/scripts/wine-env.sh"
tessra_wine_prefix "$2"
