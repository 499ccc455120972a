#!/usr/bin/env bash
# tessaly-server beside the minimal relay (bench_minimal_relay) and the Node peer, in the same
# runs on the same pinned cores: each round loads each relay in turn with bench_relay_load and
# reads its relays per server CPU-second; the end gives min/median/max of each, the ratios of
# the medians and min/median/max of the ratios within a round (the relays of one round ran under
# much the same load). The machine's load average is printed before every round.
#   bench/server/relay_ratio.sh [BUILD_DIR]
# Environment: ROUNDS (10), SECONDS_EACH (5), PAIRS (500), SERVER_CORE (14), CLIENT_CORES (0-5),
# CLIENT_THREADS (6), BEFORE (another tessaly-server program to run beside, such as an older build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
rounds=${ROUNDS:-10}
seconds=${SECONDS_EACH:-5}
pairs=${PAIRS:-500}
server_core=${SERVER_CORE:-14}
client_cores=${CLIENT_CORES:-0-5}
client_threads=${CLIENT_THREADS:-6}
port=$((20000 + RANDOM % 10000))  # below the ephemeral ports the clients take

relays=(tessaly minimal)
[ -n "${BEFORE:-}" ] && relays+=(before)
if command -v node > /dev/null && [ -d tests/server/node/node_modules/ws ]; then
  relays+=(node)
else
  echo "relay_ratio: no node or no tests/server/node/node_modules/ws: the Node peer is left out" >&2
fi

start() {
  case $1 in
    tessaly) exec taskset -c "$server_core" "$build/server/tessaly-server" --port "$port" --threads 1 \
               --quiet --message-rate 1000000 ;;
    before) exec taskset -c "$server_core" "$BEFORE" --port "$port" --threads 1 --quiet \
              --message-rate 1000000 ;;
    minimal) exec taskset -c "$server_core" "$build/bench/bench_minimal_relay" "$port" ;;
    node) NODE_PATH=tests/server/node/node_modules exec taskset -c "$server_core" node \
            bench/server/node/relay_peer.js "$port" ;;
  esac
}

declare -A figures byRound
for round in $(seq 1 "$rounds"); do
  echo "round $round, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for relay in "${relays[@]}"; do
    port=$((port + 1))
    (start "$relay") > /dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 50); do
      (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
      sleep 0.1
    done
    out=$(taskset -c "$client_cores" "$build/bench/bench_relay_load" --mode throughput --port "$port" \
            --pid "$pid" --pairs "$pairs" --seconds "$seconds" --client-threads "$client_threads" 2>&1 || true)
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    figure=$(sed -n 's/.* \([0-9]*\) relays per CPU-second/\1/p' <<< "$out")
    if [ -z "$figure" ]; then
      echo "  $relay: nothing measured"
      echo "$out" | tail -3 | sed 's/^/    /'
      continue
    fi
    echo "  $relay: $figure relays per CPU-second"
    figures[$relay]+="$figure "
    byRound[$relay:$round]=$figure
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "relays per server CPU-second over $rounds rounds (min / median / max):"
for relay in "${relays[@]}"; do
  list=${figures[$relay]:-}
  [ -z "$list" ] && continue
  sorted=$(tr ' ' '\n' <<< "$list" | grep . | sort -n)
  echo "  $relay: $(head -1 <<< "$sorted") / $(median <<< "$list") / $(tail -1 <<< "$sorted")"
done
base=$(median <<< "${figures[tessaly]:-}")
for relay in "${relays[@]}"; do
  [ "$relay" = tessaly ] && continue
  other=$(median <<< "${figures[$relay]:-}")
  [ -z "$other" ] || [ -z "$base" ] && continue
  ratios=""
  for round in $(seq 1 "$rounds"); do
    a=${byRound[tessaly:$round]:-}
    b=${byRound[$relay:$round]:-}
    [ -n "$a" ] && [ -n "$b" ] && ratios+="$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", a / b}') "
  done
  sorted=$(tr ' ' '\n' <<< "$ratios" | grep . | sort -n)
  awk -v a="$base" -v b="$other" -v r="$relay" -v lo="$(head -1 <<< "$sorted")" \
    -v mid="$(median <<< "$ratios")" -v hi="$(tail -1 <<< "$sorted")" \
    'BEGIN {printf "  tessaly / %s: %.2f of the medians; in a round %.2f / %.2f / %.2f\n", r, a / b, lo, mid, hi}'
done
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
