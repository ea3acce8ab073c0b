#!/usr/bin/env bash
# Shows the window to a real screen-reader bus: starts a private D-Bus session (with the AT-SPI
# bus of at-spi2-core) and an X server (Xvfb), opens glyphwick with Qt's AT-SPI bridge on,
# and prints what an assistive technology sees over AT-SPI: the accessible tree, then the
# control focused after each Tab press. Needs at-spi2-core, xvfb and python3-pyatspi.
# Usage: scripts/screen-reader-check.sh [BUILD] [TABS]   (default build/release, 12)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tabs=${2:-12}
program=$build/Glyphwick/app/glyphwick
[[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "needs python3-pyatspi (apt-get install python3-pyatspi)" >&2; exit 1; }
export program tabs
dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb OMP_THREAD_LIMIT=1
  export XDG_RUNTIME_DIR=$(mktemp -d)
  "$program" & app=$!
  /usr/bin/python3 scripts/screen_reader_dump.py "$tabs"; status=$?
  kill $app; wait $app 2>/dev/null || true
  exit $status'
