#!/usr/bin/env bash
# Runs the built program under Xvfb with the local feed and saves PNGs of its main window: as it
# opens with the feed's pictures, then after "Refresh" with the feed stopped.
# Usage: scripts/screenshot.sh [output.png] (default: screenshots/main.png; the second picture is
# saved beside it as <output>-feed-stopped.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots/main.png}
stopped=${out%.png}-feed-stopped.png
mkdir -p "$(dirname "$out")"
command -v import >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -q imagemagick >/dev/null; }
source scripts/feed.sh

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
program=
trap 'kill $program $xvfb 2>/dev/null || true; stop_feed' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

start_feed
http_proxy=$FEED_PROXY no_proxy= NO_PROXY= build/bin/quendral-zedi &
program=$!
window=$(xdotool search --sync --onlyvisible --name "^Quendral Zedi! " | head -n 1)
sleep 1.5
import -window "$window" "$out"
echo "saved $out"

# "Refresh" lies at 600,520 (65 x 25 pixels) in the client area, below the menu bar.
stop_feed
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 554))
xdotool mousemove --window "$window" 632 $((menu + 532)) click 1
sleep 2
import -window "$window" "$stopped"
echo "saved $stopped"
