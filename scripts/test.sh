#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test.
# Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh debug

export SDL_AUDIODRIVER=dummy
# The unit tests run without a session bus. With no address at all, libdbus (opened by SDL's
# audio) starts one by forking inside a threaded, sanitized process, which can deadlock the
# child; an address that leads nowhere makes it give up at once. The end-to-end tests start
# a bus of their own.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/orvane-tests-session-bus}"
# GTK and fontconfig keep caches alive until exit; leak reports from them are noise.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

run_ctest() {
  ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 300 "$@"
}

if [ -z "${DISPLAY:-}" ]; then
  # A private virtual display for the tests that need one.
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { disp=$n; break; }
  done
  Xvfb ":$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.1; done
  export DISPLAY=":$disp"
fi
run_ctest "$@"
