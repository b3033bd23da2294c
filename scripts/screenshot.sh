#!/usr/bin/env bash
# Runs the built program under Xvfb with the local feed and saves PNGs into a folder: the main
# window as it opens with the feed's pictures (main.png), the About box (about.png), the Next
# Vacation dialog (nextvacation.png), and the main window after "Refresh" with the feed stopped
# (feed-stopped.png).
# Usage: scripts/screenshot.sh [folder] (default: screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots}
mkdir -p "$out"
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
import -window "$window" "$out/main.png"
echo "saved $out/main.png"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+h
sleep 0.5
xdotool key Return
about=$(xdotool search --sync --onlyvisible --name "^About Quendral Zedi!$" | head -n 1)
sleep 1
import -window "$about" "$out/about.png"
echo "saved $out/about.png"
xdotool windowfocus --sync "$about"
xdotool key Escape
sleep 0.5

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key Return
dialog=$(xdotool search --sync --onlyvisible --name "^Next Vacation$" | head -n 1)
sleep 1
import -window "$dialog" "$out/nextvacation.png"
echo "saved $out/nextvacation.png"
xdotool windowfocus --sync "$dialog"
xdotool key Tab space
sleep 0.5

# "Refresh" lies at 600,520 (65 x 25 pixels) in the client area, below the menu bar.
stop_feed
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 554))
xdotool mousemove --window "$window" 632 $((menu + 532)) click 1
sleep 2
import -window "$window" "$out/feed-stopped.png"
echo "saved $out/feed-stopped.png"
