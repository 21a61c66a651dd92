#!/usr/bin/env bash
# Builds and tests both targets from a fresh checkout or an existing one:
# packages, the Windows dependencies (cached outside the checkout), the linux,
# linux-sanitize and windows presets, their tests (Windows under Wine inside one Xvfb), and a
# check that the Windows executable needs no DLL but the system's.
# Exits non-zero when any step fails; every step runs even after a failure,
# so one run shows all that is broken.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

started=$(date +%s)
failed=()

step() {
  local name=$1
  shift
  local t0=$(date +%s)
  echo "==== $name"
  if "$@"; then
    echo "==== $name: ok ($(( $(date +%s) - t0 )) s)"
    return 0
  fi
  echo "==== $name: FAILED ($(( $(date +%s) - t0 )) s)"
  failed+=("$name")
  return 1
}

finish() {
  tessra_test_env_stop
  echo "==== total $(( $(date +%s) - started )) s"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Only the system's own DLLs may be imported: the executable must run when it
# is copied alone onto a Windows machine.
check_windows_imports() {
  local exe=build/windows/TessraCacheView.exe dlls bad=0 dll
  [ -f "$exe" ] || { echo "no $exe"; return 1; }
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$dlls" ] || { echo "no import table in $exe"; return 1; }
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | comctl32.dll | \
        comdlg32.dll | bcrypt.dll | msvcrt.dll | ole32.dll | oleaut32.dll | shlwapi.dll | \
        uxtheme.dll | version.dll | imm32.dll | ws2_32.dll | crypt32.dll | ntdll.dll | \
        msimg32.dll | winmm.dll | api-ms-win-*.dll)
        echo "  $dll" ;;
      *)
        echo "  $dll  <- not a Windows system DLL"
        bad=1 ;;
    esac
  done
  return $bad
}

# The windows test preset names the same prefix, so ctest by hand finds it.
test_environment() {
  tessra_xvfb_start && tessra_wine_prefix "$root/build/windows/wineprefix"
}

step "packages" scripts/install-packages.sh || exit 1
deps_ok=1
step "windows dependencies" scripts/build-windows-deps.sh || deps_ok=0
# One Xvfb serves both targets: Linux GUI tests draw on it too, and the
# end-to-end tests that must run without a display unset DISPLAY themselves.
step "xvfb and wine prefix" test_environment || exit 1

if step "linux configure" cmake --preset linux &&
  step "linux build" cmake --build --preset linux; then
  linux_built=1
else
  linux_built=0
fi
windows_built=0
if [ $deps_ok -eq 1 ] && step "windows configure" cmake --preset windows &&
  step "windows build" cmake --build --preset windows; then
  step "windows imports" check_windows_imports
  windows_built=1
fi

if [ $linux_built -eq 1 ]; then
  step "linux tests" ctest --preset linux
fi
# The same tests once more under AddressSanitizer and UBSan.
if step "linux sanitize configure" cmake --preset linux-sanitize &&
  step "linux sanitize build" cmake --build --preset linux-sanitize; then
  step "linux sanitize tests" ctest --preset linux-sanitize
fi
if [ $windows_built -eq 1 ]; then
  step "windows tests" ctest --preset windows
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "==== FAILED: ${failed[*]}"
  exit 1
fi
echo "==== all steps passed"
