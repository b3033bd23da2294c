#!/usr/bin/env bash
# Installs what is missing, builds the program and the local feed (nothing else), and runs Quendral
# Zedi from its program folder with the local feed as its picture source; the feed stops when the
# program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target quendral-zedi quendral-feed
source scripts/feed.sh
start_feed
trap stop_feed EXIT
http_proxy=$FEED_PROXY https_proxy=$FEED_PROXY HTTPS_PROXY=$FEED_PROXY no_proxy= NO_PROXY= build/bin/quendral-zedi
