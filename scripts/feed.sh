# Sourced by the scripts that run the program: starts and stops the local feed (build/feed), the
# program's picture source on this machine. start_feed sets FEED_PROXY to its address.
start_feed() {
    local out
    out=$(mktemp)
    build/feed/quendral-feed >"$out" 2>/dev/null &
    FEED_PID=$!
    FEED_PROXY=
    for _ in $(seq 100); do
        FEED_PROXY=$(head -n 1 "$out" 2>/dev/null || true)
        [[ $FEED_PROXY == http://127.0.0.1:* ]] && break
        sleep 0.05
    done
    rm -f "$out"
    if [[ $FEED_PROXY != http://127.0.0.1:* ]]; then
        echo "the local feed did not start" >&2
        return 1
    fi
}

stop_feed() {
    if [ -n "${FEED_PID:-}" ]; then
        kill "$FEED_PID" 2>/dev/null || true
        wait "$FEED_PID" 2>/dev/null || true
        FEED_PID=
    fi
}
