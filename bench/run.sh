#!/usr/bin/env bash
# Builds what the benchmarks need and prints one table: every figure beside its reference and
# their ratio, each time the median of several runs with the minimum and maximum beside it.
#   RUNS=N          runs per timed figure (default 11)
#   IDLE_SECONDS=S  how long the idle CPU is measured (default 60)
#   FW_RUNS=N       runs of each firmware upgrade (default 1: the four take about 2.5 minutes)
#   JOBS=N          build jobs (default 4)
#   SERVER_SECONDS=S  how long the server's load runs (default 20)
#   FLOOD_RUNS=N    runs of each flood (default 5), FLOOD_SECONDS=S measured seconds of each (default 5)
# All traffic stays on pseudo-terminals and the loopback network; the program runs on a private
# virtual X display.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
runs=${RUNS:-11}
idle_seconds=${IDLE_SECONDS:-60}
fw_runs=${FW_RUNS:-1}
flood_runs=${FLOOD_RUNS:-5}
flood_seconds=${FLOOD_SECONDS:-5}
jobs=${JOBS:-4}
bin=build/default
export TESSAROUTE_BROADCAST=127.255.255.255

scripts/deps.sh
cmake --preset default >/dev/null
echo "building..." >&2
cmake --build --preset default -j "$jobs" --target tessaroute tessaroute-sim tessaroute_bench \
    tessaroute_startup_bench bare_window bare_window_linked tessaroute_exchange_bench \
    tessaroute_firmware_bench tessaroute-server tessaroute_server_load tessaroute_flood_bench flood_peer \
    bare_serial_reader >/dev/null

source "$root/scripts/xvfb.sh"
work="$(mktemp -d)"
sim_pid=""
program_pid=""
cleanup() {
    for pid in "$program_pid" "$sim_pid"; do
        if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    done
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb
# Its own settings: the benchmarks neither read nor change the user's.
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A simulated matrix on COM3 of a private port directory, for the port probe to find.
mkdir "$work/ports"
export TESSAROUTE_PORT_DIR="$work/ports"
"$bin/sim/tessaroute-sim" --serial "$TESSAROUTE_PORT_DIR/COM3" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [[ -e "$TESSAROUTE_PORT_DIR/COM3" ]] && break; sleep 0.1; done

# "median min max" of the numbers on stdin.
stats() {
    sort -g | awk '{v[NR] = $1} END {
        if (NR == 0) { print "- - -"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        print m, v[1], v[NR] }'
}
field() { awk -v k="$1" '$1 == k {print $2}'; }

# One start of a probed program: its output (first paint, window size, peak RSS).
start_once() {
    ( export TESSAROUTE_BENCH_LAUNCH=$EPOCHREALTIME; exec "$@" ) 2>/dev/null
}

echo "start-up and memory ($runs starts each)..." >&2
size=$(start_once "$bin/bench/tessaroute_startup_bench" | field window)
[[ -n "$size" ]] || { echo "the program's window was never painted" >&2; exit 1; }
: >"$work/startup"
for _ in $(seq "$runs"); do
    # Alternating, so that a change in the machine's load falls on both alike.
    start_once "$bin/bench/tessaroute_startup_bench" | sed 's/^/program /' >>"$work/startup"
    start_once "$bin/bench/bare_window" "$size" | sed 's/^/bare /' >>"$work/startup"
    start_once "$bin/bench/bare_window_linked" "$size" "Matrix" | sed 's/^/linked /' >>"$work/startup"
done
of() { awk -v who="$1" -v k="$2" '$1 == who && $2 == k {print $3}' "$work/startup" | stats; }
read -r paint_p paint_p_min paint_p_max < <(of program first_paint_ms)
read -r paint_b paint_b_min paint_b_max < <(of bare first_paint_ms)
read -r rss_p rss_p_min rss_p_max < <(of program peak_rss_kb)
read -r rss_b rss_b_min rss_b_max < <(of bare peak_rss_kb)
read -r paint_l paint_l_min paint_l_max < <(of linked first_paint_ms)
read -r rss_l rss_l_min rss_l_max < <(of linked peak_rss_kb)

echo "idle CPU over ${idle_seconds} s..." >&2
"$bin/src/shell/tessaroute" >/dev/null 2>&1 &
program_pid=$!
sleep 2
# utime + stime (fields 14 and 15), counted after the command name, which may hold blanks.
cpu_ticks() { sed 's/.*) //' "/proc/$program_pid/stat" | awk '{print $12 + $13}'; }
# The same in nanoseconds: the run time of every thread (schedstat's first field).
cpu_ns() { cat /proc/"$program_pid"/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
ticks0=$(cpu_ticks)
ns0=$(cpu_ns)
t0=$EPOCHREALTIME
sleep "$idle_seconds"
ticks1=$(cpu_ticks)
ns1=$(cpu_ns)
t1=$EPOCHREALTIME
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
hz=$(getconf CLK_TCK)
read -r idle_pct idle_ticks idle_ns_pct < <(awk -v a="$ticks0" -v b="$ticks1" -v t0="$t0" -v t1="$t1" \
    -v hz="$hz" -v n0="$ns0" -v n1="$ns1" \
    'BEGIN { printf "%.4f %d %.4f\n", (b - a) / hz / (t1 - t0) * 100, b - a, (n1 - n0) / 1e9 / (t1 - t0) * 100 }')

echo "frame handling..." >&2
frame_csv=$("$bin/bench/tessaroute_bench" --benchmark_filter='^FrameHandling$' \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
frame_ns() { echo "$frame_csv" | awk -F, -v n="\"FrameHandling_$1\"" '$1 == n {printf "%.0f", $3}'; }
frame_med=$(frame_ns median)
frame_min=$(frame_ns min)
frame_max=$(frame_ns max)

echo "exchanges over a pseudo-terminal..." >&2
exchanges=$("$bin/bench/tessaroute_exchange_bench" "$runs")
# NAME -> "median min max fixed_ms bytes frames blocks"
exchange() {
    echo "$exchanges" | awk -v n="$1" '$1 == n {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        print f["median"], f["min"], f["max"], f["fixed_ms"], f["bytes"], f["frames"], f["blocks"] }'
}

echo "firmware upgrades ($fw_runs run(s) of each)..." >&2
: >"$work/firmware"
for _ in $(seq "$fw_runs"); do
    bench/firmware.sh 2>/dev/null | awk '$1 == "ROW"' >>"$work/firmware" || true
done
# NAME -> "median min max floor_ms wire_ms"
firmware() {
    local med min max
    read -r med min max < <(awk -v n="$1" '$2 == n {print $3}' "$work/firmware" | stats) || true
    [[ "$med" == - ]] && return
    echo "$med $min $max $(awk -v n="$1" '$2 == n {print $4, $5; exit}' "$work/firmware")"
}

echo "server under load (${SERVER_SECONDS:-20} s)..." >&2
server_load=$("$bin/bench/tessaroute_server_load" "$bin/src/server/tessaroute-server" "$bin/sim/tessaroute-sim" \
    "${SERVER_SECONDS:-20}" 2>/dev/null || true)
load() { echo "$server_load" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k {print $2}'; }

echo "floods ($flood_runs runs of each, ${flood_seconds} s measured)..." >&2
: >"$work/floods"
# Each as "flood" or "flood:console" (the traffic console open).
floods=(pty pty_bare pty16 tcp udp pty:console tcp:console)
for _ in $(seq "$flood_runs"); do
    for flood in "${floods[@]}"; do
        # shellcheck disable=SC2046
        bench/flood.sh "${flood%%:*}" "$flood_seconds" $([[ "$flood" == *:* ]] && echo "${flood#*:}") 2>/dev/null |
            awk '$1 == "ROW"' >>"$work/floods" || true
    done
done
# NAME -> "cpu_median cpu_worst late_worst runs"
flood() {
    local med min max late
    read -r med min max < <(awk -v n="$1" '$2 == n {print $3}' "$work/floods" | stats) || true
    [[ "$med" == - ]] && return
    late=$(awk -v n="$1" '$2 == n {print $4}' "$work/floods" | sort -g | tail -1)
    echo "$med $max $late $(awk -v n="$1" '$2 == n' "$work/floods" | wc -l)"
}

# The table. Wire time: 10 bits a byte at 115200 baud.
row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
wire_ms() { awk -v b="$1" 'BEGIN { printf "%.1f", b * 10 / 115200 * 1000 }'; }
range() { printf '%s (%s-%s) %s' "$1" "$2" "$3" "$4"; }

exchange_row() {
    local name=$1 caption=$2 target=$3
    read -r med min max fixed bytes frames blocks < <(exchange "$name") || true
    if [[ -z "${med:-}" ]]; then
        row "$caption" "not built yet" "" "" "$target" ""
        return
    fi
    row "$caption" "$(range "$med" "$min" "$max" ms)" "$fixed ms fixed delays" "$(ratio "$med" "$fixed")" "$target" \
        "$frames frames$([[ "$blocks" != 0 ]] && echo " and $blocks raw block"), $bytes bytes: $(wire_ms "$bytes") ms on a 115200 8N1 line"
}

echo
echo "Tessaroute benchmarks, $(date -u +%Y-%m-%d), $(nproc) cores, $runs runs per figure"
echo
row "Figure" "Measured: median (min-max)" "Reference" "Ratio" "Target" "Beside"
row "---" "---" "---" "---" "---" "---"
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
mb_diff() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) / 1024 }'; }
# The reference that counts: a bare window linked against the Qt modules the program loads at start,
# showing one label (its first text loads the fonts), the least any program on them can cost.
row "start to first painted main window" "$(range "$paint_p" "$paint_p_min" "$paint_p_max" ms)" \
    "$(range "$paint_l" "$paint_l_min" "$paint_l_max" ms) bare window on the program's libraries" \
    "$(ratio "$paint_p" "$paint_l")" "< 1.1" \
    "under Xvfb; against the plain bare $size window: $(ratio "$paint_p" "$paint_b")"
row "start to first paint, bare window on the program's libraries" \
    "$(range "$paint_l" "$paint_l_min" "$paint_l_max" ms)" \
    "$(range "$paint_b" "$paint_b_min" "$paint_b_max" ms) plain bare $size window" "$(ratio "$paint_l" "$paint_b")" \
    "" "what the modules and one label cost before the program's own window"
row "peak resident memory after start" "$(range "$(mb "$rss_p")" "$(mb "$rss_p_min")" "$(mb "$rss_p_max")" MB)" \
    "$(range "$(mb "$rss_l")" "$(mb "$rss_l_min")" "$(mb "$rss_l_max")" MB) bare window on the program's libraries" \
    "+$(mb_diff "$rss_p" "$rss_l") MB" "< +3 MB" \
    "VmHWM 1 s after the first paint; against the plain bare window: +$(mb_diff "$rss_p" "$rss_b") MB"
row "peak resident memory, bare window on the program's libraries" \
    "$(range "$(mb "$rss_l")" "$(mb "$rss_l_min")" "$(mb "$rss_l_max")" MB)" \
    "$(range "$(mb "$rss_b")" "$(mb "$rss_b_min")" "$(mb "$rss_b_max")" MB) plain bare window" \
    "+$(mb_diff "$rss_l" "$rss_b") MB" "" "what the modules and one label hold"
row "idle CPU, port probe running" "${idle_pct}% of a core" "0" "n/a" "< 0.05%" \
    "$idle_ticks ticks of 1/$hz s in ${idle_seconds} s; ${idle_ns_pct}% by the threads' run time"
row "frame handling (gather and decode one reply)" "$(range "$frame_med" "$frame_min" "$frame_max" ns)" "" "" \
    "< 1000 ns" "Google Benchmark, General page"
exchange_row status_chain "status chain, \"Status\" to OUTH, pseudo-terminal" "< 1.05"
exchange_row port_to_port "\"Port to Port\", pseudo-terminal" "< 1.05"
exchange_row edid_download_all "EDID download to all inputs, \"Set\" to its result, pseudo-terminal" "< 1.05"
firmware_row() {
    local name=$1 caption=$2 med min max floor wire
    read -r med min max floor wire < <(firmware "$name") || true
    if [[ -z "${med:-}" ]]; then
        row "$caption" "failed or not built" "" "" "< 1.02" ""
        return
    fi
    row "$caption" "$(range "$med" "$min" "$max" ms)" "$floor ms protocol floor" "$(ratio "$med" "$floor")" "< 1.02" \
        "$([[ "$name" == *_pty ]] && echo "+$wire ms on a 115200 8N1 line; ")$fw_runs run(s)"
}
if [[ -n "$server_load" ]]; then
    row "server: every route event to every WebSocket client, from the switch asked for (95th percentile)" \
        "$(load p95_ms) ms (max $(load max_ms) ms)" "" "" "< 100 ms" \
        "$(load watchers) WebSocket clients, $(load readers) clients reading the routes 10 times a second ($(load reads) reads, $(load read_errors) failed), $(load events) events ($(load incomplete) missed by a client); link frames other than the $(load route_sets) switches: $(load other_frames); server CPU $(load cpu_pct)% of a core, RSS $(mb "$(load rss_kb)") MB (peak $(mb "$(load hwm_kb)") MB)"
else
    row "server under load" "failed or not built" "" "" "< 100 ms" ""
fi
firmware_row fw_part1_pty "firmware upgrade, part 1 of 65,535 bytes, pseudo-terminal"
firmware_row fw_part1_tcp "firmware upgrade, part 1 of 65,535 bytes, TCP"
firmware_row fw_parts23_pty "firmware upgrade, parts 2 and 3 of 60,000 bytes, pseudo-terminal"
firmware_row fw_parts23_tcp "firmware upgrade, parts 2 and 3 of 60,000 bytes, TCP"
flood_row() {
    local name=$1 caption=$2 target=$3 reference=${4:-} med worst late n ref="0" ratio_="n/a"
    read -r med worst late n < <(flood "$name") || true
    if [[ -z "${med:-}" ]]; then
        row "$caption" "failed or not built" "" "" "$target" ""
        return
    fi
    if [[ -n "$reference" ]]; then
        local rmed rworst rlate rn
        read -r rmed rworst rlate rn < <(flood "$reference") || true
        if [[ -n "${rmed:-}" ]]; then
            ref="$rmed% (worst $rworst%) a bare window reading the same flood through QSerialPort"
            ratio_=$(ratio "$med" "$rmed")
        fi
    fi
    row "$caption" "$med% of a core (worst $worst%)" "$ref" "$ratio_" "$target" \
        "median and worst of $n runs; a 100 ms UI timer at most $late ms late (< 100 ms)"
}
flood_row pty "junk at 11.5 kB/s on a pseudo-terminal, a write a millisecond, on \"General\"" "< 2%" pty_bare
flood_row pty16 "junk at 11.5 kB/s on a pseudo-terminal, a write each 16 ms, on \"General\"" "< 2%"
flood_row tcp "junk at 1 MB/s on TCP, connected on \"General\"" "< 10%"
flood_row udp "3,000 discovery answers a second during a search" "< 10%"
flood_row pty_console "junk at 11.5 kB/s on a pseudo-terminal, traffic console open" ""
flood_row tcp_console "junk at 1 MB/s on TCP, traffic console open" ""
