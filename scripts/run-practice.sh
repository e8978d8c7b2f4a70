#!/bin/sh
# make run: starts the practice server in the background with its state in
# BUILD/practice, then the program against it; the server stops when the
# program ends, whatever way it ends.
#
#     scripts/run-practice.sh BUILD [program arguments...]
#
# QM_CLIENT names another program to start in the client's place, and
# QM_PRACTICE_STATE another folder for the server's state (the tests use both).
set -eu

build=${1:-build}
[ $# -gt 0 ] && shift
state=${QM_PRACTICE_STATE:-$build/practice}
client=${QM_CLIENT:-$build/bin/quillmere}
mkdir -p "$state"
rm -f "$state/port"

"$build/bin/practice-server" --state "$state" --files "$build/content" \
    >"$state/server-output.txt" 2>"$state/server-errors.txt" &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# The server writes its port once it listens.
tries=0
while [ ! -s "$state/port" ]; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "run-practice: the practice server did not start:" >&2
        cat "$state/server-errors.txt" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ]; then
        echo "run-practice: the practice server gave no port within 20 seconds" >&2
        exit 1
    fi
    sleep 0.05
done
port=$(cat "$state/port")

"$client" --server "127.0.0.1:$port" --ca "$state/ca.pem" \
    --files "$build/content" --cfg "$state/config.kdl" "$@"
