# Shared by the end-to-end tests that run servers of their own beside a stand-in machine
# (rsyslog_collect_test, nginx_road_test, postgres_road_test, utf8_install_test). Sourced by a test
# running under `set -euo pipefail`, with `test_name`, `src` (the clone) and `build` (the build tree)
# set.
#
#   fail TEXT, skip TEXT      the test fails (exit 1) or is skipped (exit 77), saying TEXT
#   road_begin [--code CODE]  a temporary folder `work`, removed at the exit, with a stand-in machine
#                             (scripts/standin-machine): QV_MACHINE_ROOT exported, `store` its
#                             audit-log store, `tool` the tool set's folder
#   road_started PID SIGNAL NAME LOG
#                             a process the test started: stopped with SIGNAL (and waited for) at the
#                             exit unless road_stop stopped it before; NAME and its output LOG are
#                             shown when it ends while the test waits
#   road_stop PID             stops that process now
#   wait_for WHAT TENTHS CMD...
#                             runs CMD every tenth of a second until it succeeds, at most TENTHS times;
#                             fails when it does not, or when a process of the test ended meanwhile
#   find_rsyslogd             rsyslogd's path in `rsyslogd` (empty when there is none)
#   road_normalize RULE DIR...
#                             the sample item definitions and the rule source RULE registered on the
#                             machine, work/normalized its folder of normalized logs, and each day of
#                             the raw logs in the folders DIR normalized from there (-L)

fail() {
    echo "$test_name: $*" >&2
    exit 1
}

skip() {
    echo "$test_name: skipped: $*"
    exit 77
}

road_pids=()
road_signals=()
road_names=()
road_logs=()

road_cleanup() {
    local i
    for i in "${!road_pids[@]}"; do
        if kill -0 "${road_pids[$i]}" 2>/dev/null; then
            kill "-${road_signals[$i]}" "${road_pids[$i]}" 2>/dev/null || true
            wait "${road_pids[$i]}" 2>/dev/null || true
        fi
    done
    if [ -n "${work:-}" ]; then
        rm -rf "$work"
    fi
}

road_begin() {
    work=$(mktemp -d "/tmp/$test_name.XXXXXX")
    trap road_cleanup EXIT
    "$src/scripts/standin-machine" "$@" "$work/machine" "$work/host" "$build" >/dev/null
    export QV_MACHINE_ROOT=$work/machine
    store=$QV_MACHINE_ROOT/storage
    tool=$work/host/qvezr
}

road_started() {
    road_pids+=("$1")
    road_signals+=("$2")
    road_names+=("$3")
    road_logs+=("$4")
}

road_stop() {
    local i
    for i in "${!road_pids[@]}"; do
        if [ "${road_pids[$i]}" = "$1" ]; then
            kill "-${road_signals[$i]}" "$1" 2>/dev/null || true
            wait "$1" || true
            unset "road_pids[$i]" "road_signals[$i]" "road_names[$i]" "road_logs[$i]"
        fi
    done
}

wait_for() {
    local what=$1 limit=$2 n=0 i
    shift 2
    until "$@"; do
        for i in "${!road_pids[@]}"; do
            kill -0 "${road_pids[$i]}" 2>/dev/null ||
                fail "${road_names[$i]} ended while waiting for $what: $(cat "${road_logs[$i]}" 2>/dev/null)"
        done
        n=$((n + 1))
        [ "$n" -le "$limit" ] || fail "no $what after $((limit / 10)) s"
        sleep 0.1
    done
}

find_rsyslogd() {
    rsyslogd=$(command -v rsyslogd || true)
    if [ -z "$rsyslogd" ] && [ -x /usr/sbin/rsyslogd ]; then
        rsyslogd=/usr/sbin/rsyslogd
    fi
}

road_normalize() {
    local rule=$1 from day out
    shift
    mkdir -p "$work/normalized"
    cp "$src/samples/etc/qvezritem.csv" "$tool/var/etc/"
    cp "$rule" "$tool/etc/rule/"
    "$build/bin/qvezrcnvtdef" -N "$work/normalized" >/dev/null
    out=$("$build/bin/qvezrrulectl" -A "$(basename "$rule")" 2>&1) || fail "the rule $rule is refused: $out"
    for from in "$@"; do
        for day in $(ls "$from" | sed -n 's/.*_[A-Z]_\([0-9]\{8\}\)\.log$/\1/p' | sort -u); do
            out=$("$build/bin/qvezrlogcnvt" -B "$day" -L "$from" 2>&1) || fail "qvezrlogcnvt -B $day -L $from: $out"
        done
    done
}
