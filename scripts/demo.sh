#!/usr/bin/env bash
# Installs what is missing, builds the program against the bundled demo
# service, starts the service on loopback and runs the program on this display.
set -euo pipefail
cd "$(dirname "$0")/.."

port="${FWH_DEMO_PORT:-8765}"
origin="http://127.0.0.1:${port}"
build=build/demo

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFWH_SERVICE_ORIGIN="$origin" >/dev/null
cmake --build "$build" --target fernwhistle

python3 demo/service.py --port "$port" --log "$build/service.log" &
service=$!
trap 'kill $service 2>/dev/null' EXIT
echo "Demo service on $origin (requests logged to $build/service.log)"
"$build/fernwhistle/fernwhistle"
