#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quendral Zedi from its program folder with the local
# feed as its picture source; the feed stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
source scripts/feed.sh
start_feed
trap stop_feed EXIT
http_proxy=$FEED_PROXY no_proxy= NO_PROXY= build/bin/quendral-zedi
