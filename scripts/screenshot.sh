#!/usr/bin/env bash
# Runs the built program under Xvfb and saves a PNG of its main window, then opens Help, About and
# saves the About box.
# Usage: scripts/screenshot.sh [main.png [about.png]] (default: screenshots/main.png, screenshots/about.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots/main.png}
about_out=${2:-screenshots/about.png}
mkdir -p "$(dirname "$out")" "$(dirname "$about_out")"
command -v import >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -q imagemagick >/dev/null; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $program $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

build/bin/quendral-zedi &
program=$!
window=$(xdotool search --sync --onlyvisible --name "^Quendral Zedi! " | head -n 1)
sleep 1.5
import -window "$window" "$out"
echo "saved $out"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+h
sleep 0.5
xdotool key Return
about=$(xdotool search --sync --onlyvisible --name "^About Quendral Zedi!$" | head -n 1)
sleep 1
import -window "$about" "$about_out"
echo "saved $about_out"
