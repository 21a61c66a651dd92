#!/bin/bash
# The real program's About window at a display resolution other than 96 DPI:
#   about_window_dpi_test.sh <source dir> <prefix> <dpi> <driver.exe> <program.exe>
# The resolution is Wine's LogPixels setting, which belongs to a prefix: this
# test has a prefix of its own, so the other tests keep 96 DPI. It has its own
# X server too, with room for a window of 1380 x 855 and its frame, and a
# virtual desktop as large.
set -u
source_dir=$1 prefix=$2 dpi=$3 driver=$4 program=$5
source "$source_dir/scripts/wine-env.sh"

tessra_xvfb_start 2048x1536x24 || exit 1
trap tessra_test_env_stop EXIT
tessra_wine_prefix "$prefix" || exit 1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
  >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 2048x1536 /f \
  >/dev/null 2>&1
# A running prefix reads the resolution only when it starts.
wineserver -k >/dev/null 2>&1
wineserver -w
tessra_wine_prefix "$prefix" || exit 1

wine "$driver" "$program" "--dpi=$dpi"
