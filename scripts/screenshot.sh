#!/usr/bin/env bash
# Runs the built program under Xvfb with the local feed and saves PNGs into a folder: the main
# window as it opens with the feed's pictures (main.png), the About box (about.png), the Next
# Vacation dialog (nextvacation.png), the Cameras dialog after a Test of camera 1 (cameras.png), and
# the main window after "Refresh" with the feed stopped (feed-stopped.png).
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
http_proxy=$FEED_PROXY https_proxy=$FEED_PROXY HTTPS_PROXY=$FEED_PROXY no_proxy= NO_PROXY= build/bin/quendral-zedi &
program=$!
window=$(xdotool search --sync --onlyvisible --name "^Quendral Zedi! " | head -n 1)
sleep 1.5
import -window "$window" "$out/main.png"
echo "saved $out/main.png"

# Opens an item of a menu of the main window (the first, or the one with the access key given) and
# saves the window it shows.
shoot_menu_window() {
    local access_key=$1 title=$2 file=$3 item=${4:-Return} shown
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "alt+$access_key"
    sleep 0.5
    xdotool key "$item"
    shown=$(xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
    sleep 1
    import -window "$shown" "$out/$file"
    echo "saved $out/$file"
    xdotool windowfocus --sync "$shown"
}

shoot_menu_window h "About Quendral Zedi!" about.png
xdotool key Escape
sleep 0.5
shoot_menu_window f "Next Vacation" nextvacation.png
xdotool key Tab space
sleep 0.5
# The Cameras dialog opens on camera 1's place: Tab, Tab, Tab reach its Test button.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key c
cameras=$(xdotool search --sync --onlyvisible --name "^Cameras\$" | head -n 1)
sleep 0.5
xdotool key Tab Tab Tab space
sleep 1.5
import -window "$cameras" "$out/cameras.png"
echo "saved $out/cameras.png"
xdotool key Escape
sleep 0.5

# "Refresh" lies at 600,520 (65 x 25 pixels) in the client area, below the menu bar.
stop_feed
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 554))
xdotool mousemove --window "$window" 632 $((menu + 532)) click 1
sleep 2
import -window "$window" "$out/feed-stopped.png"
echo "saved $out/feed-stopped.png"
