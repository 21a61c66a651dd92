# Sourced by bench/whole-process.sh for --windows: the cross-built program
# under Wine, timed by bench/win_timer.c inside one Wine session against an
# empty program with the same imports. measure_windows prints table rows, or
# fails when the Windows build or Wine cannot be had. It runs where a caller's
# `||` switches `set -e` off, so every step checks its own outcome.

windows_libraries=(-lkernel32 -luser32 -lgdi32 -lcomctl32 -lshell32 -ladvapi32 -lbcrypt)

build_windows() {
  local deps=${TESSRA_MINGW_DEPS:-$HOME/.cache/tessracacheview/mingw-deps}
  local tool
  for tool in x86_64-w64-mingw32-gcc wine wineserver Xvfb; do
    command -v "$tool" >/dev/null || { echo "windows: no $tool" >&2; return 1; }
  done
  [ -f "$deps/stamp" ] || { echo "windows: no MinGW dependency cache (scripts/build-windows-deps.sh)" >&2; return 1; }

  mkdir -p "$work/viewer-windows"
  if stale "$work/viewer-windows/TessraGPS_multi.exe" "$root/bench/instant_viewer.c"; then
    x86_64-w64-mingw32-gcc -O2 -mwindows -o "$work/viewer-windows/TessraGPS_multi.exe" \
      "$root/bench/instant_viewer.c" || return 1
  fi
  make_package "$work/viewer-windows/TessraGPS_multi.exe" "$work/viewer-package-windows.zip" ||
    return 1
  say "building $work/build-windows"
  cmake -S "$root" -B "$work/build-windows" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DTESSRA_VIEWER_PACKAGE="$work/viewer-package-windows.zip" -DTESSRA_BUILD_TESTS=OFF \
    >"$work/configure-windows.log" || return 1
  cmake --build "$work/build-windows" -j2 >"$work/build-windows.log" || return 1

  local bin=$work/run-windows
  rm -rf "$bin"
  mkdir -p "$bin"
  cp "$work/build-windows/TessraCacheView.exe" "$bin/" || return 1
  x86_64-w64-mingw32-gcc -O2 -o "$bin/win_timer.exe" "$root/bench/win_timer.c" || return 1
  x86_64-w64-mingw32-gcc -O2 -mwindows -o "$bin/empty.exe" "$root/bench/win_empty.c" \
    "${windows_libraries[@]}" || return 1
}

measure_windows() (
  build_windows || exit 1
  local bin=$work/run-windows runs=${TESSRA_BENCH_WINDOWS_RUNS:-15}
  # shellcheck source=../scripts/wine-env.sh
  source "$root/scripts/wine-env.sh"
  trap tessra_test_env_stop EXIT
  tessra_xvfb_start || exit 1
  tessra_wine_prefix "$work/wineprefix" || exit 1
  say "Windows under Wine: $runs runs each"

  local program cache slot_root positions
  program=$(winepath -w "$bin/TessraCacheView.exe")
  cache=$(winepath -w "$small_a")
  slot_root=$(winepath -w "$bin/!Tessra")
  positions=$(winepath -w "$bin/TessraCacheView_ViewCache.ini")
  # The cold runs leave the last slot deployed with the cache active: the
  # warm runs after them find it so.
  wine "$bin/win_timer.exe" "$runs" \
    "empty||\"$(winepath -w "$bin/empty.exe")\"" \
    "cold|$slot_root;$positions|\"$program\" \"$cache\"" \
    "warm||\"$program\" \"$cache\"" \
    "viewer||\"$(winepath -w "$bin/empty.exe")\" \"$(winepath -w "$work/viewer-windows/TessraGPS_multi.exe")\"" \
    >"$results/windows.txt" || exit 1

  python3 - "$results/windows.txt" <<'EOF'
import sys
times = dict(line.split() for line in open(sys.argv[1]) if line.strip())
empty = float(times["empty"])
for key, measure, goal in (("warm", "Windows (Wine): warm launch", "—"),
                           ("cold", "Windows (Wine): cold deploy", "—")):
    value = float(times[key])
    print("| %s | %.1f ms | empty program, same imports %.1f ms | %.2f× | %s |"
          % (measure, value, empty, value / empty, goal))
# A warm launch starts the viewer and watches its start (a viewer that ends
# at once with a failure is reported), which under Wine is a second
# program's start of about 70 ms: the floor that does the same work, and the
# one the goal is set against.
viewer = float(times["viewer"])
print("| Windows (Wine): warm launch | %.1f ms | empty program starting the viewer %.1f ms "
      "| %.2f× | ≤ 1.1× |" % (float(times["warm"]), viewer, float(times["warm"]) / viewer))
EOF
)
