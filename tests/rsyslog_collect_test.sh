#!/usr/bin/env bash
# rsyslog as the collector: a real rsyslogd in the foreground with samples/rsyslog/qvezr-collect.conf
# on a private unix socket (its own pid file and work folder, none of the system's inputs), sshd and
# sudo lines sent with logger, the raw logs it writes normalized with samples/rsyslog/qvezrrule_auth.ini
# on a stand-in machine, and the items of the CSV checked. The machine's own syslog is never touched;
# the only process started here is this rsyslogd, which is stopped here.
#
#   tests/rsyslog_collect_test.sh SOURCE BUILD
set -euo pipefail
src=$1
build=$2
fail() {
    echo "rsyslog_collect_test: $*" >&2
    exit 1
}
rsyslogd=$(command -v rsyslogd || true)
[ -n "$rsyslogd" ] || [ ! -x /usr/sbin/rsyslogd ] || rsyslogd=/usr/sbin/rsyslogd
[ -n "$rsyslogd" ] || fail "rsyslogd not found: install Debian's rsyslog package (scripts/setup-env.sh does)"
command -v logger >/dev/null || fail "logger not found: install Debian's bsdutils package"

work=$(mktemp -d /tmp/rsyslog_collect_test.XXXXXX)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$src/scripts/standin-machine" "$work/machine" "$work/host" "$build" >/dev/null
export QV_MACHINE_ROOT=$work/machine
store=$QV_MACHINE_ROOT/storage
tool=$work/host/qvezr

# The collector's configuration: the shipped one with this machine's store, behind a private input.
mkdir -p "$work/rsyslog"
sed "s|/var/lib/qv-machine/storage|$store|" "$src/samples/rsyslog/qvezr-collect.conf" >"$work/rsyslog/qvezr-collect.conf"
cat >"$work/rsyslog/rsyslog.conf" <<CONF
global(workDirectory="$work/rsyslog")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$work/rsyslog/log.sock")
include(file="$work/rsyslog/qvezr-collect.conf")
CONF
"$rsyslogd" -N1 -f "$work/rsyslog/rsyslog.conf" >"$work/rsyslog/check.log" 2>&1 ||
    fail "the configuration is refused: $(cat "$work/rsyslog/check.log")"
"$rsyslogd" -n -f "$work/rsyslog/rsyslog.conf" -i "$work/rsyslog/rsyslogd.pid" >"$work/rsyslog/out.log" 2>&1 &
pid=$!

# Bounded waits for an event, looked at every tenth of a second.
wait_for() { # what, limit in tenths, command...
    local what=$1 limit=$2
    shift 2
    local n=0
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "rsyslogd ended while waiting for $what: $(cat "$work/rsyslog/out.log")"
        n=$((n + 1))
        [ "$n" -le "$limit" ] || fail "no $what after $((limit / 10)) s"
        sleep 0.1
    done
}
wait_for "socket" 300 test -S "$work/rsyslog/log.sock"

send() { logger -u "$work/rsyslog/log.sock" -t "$1" -- "$2"; }
send sshd "Accepted password for alice from 10.0.0.5 port 50022 ssh2"
send sshd "Failed password for invalid user eve from 10.0.0.7 port 50023 ssh2"
send sshd "Failed password for bob from 10.0.0.6 port 50024 ssh2"
send sudo "    alice : TTY=pts/0 ; PWD=/home/alice ; USER=root ; COMMAND=/usr/bin/id -u"
send cron "(root) CMD (run-parts /etc/cron.hourly)" # neither sshd nor sudo: not collected

lines() { cat "$store"/*_auth_U_*.log 2>/dev/null | wc -l; }
four_lines() { [ "$(lines)" -ge 4 ]; }
wait_for "4 lines in $store" 300 four_lines
kill -TERM "$pid"
wait "$pid" || true
pid=

[ "$(lines)" -eq 4 ] || fail "$(lines) lines written, 4 expected: $(cat "$store"/*)"
host=
for f in "$store"/*_auth_U_*.log; do
    name=$(basename "$f")
    [[ $name =~ ^([^_]+)_auth_U_([0-9]{8})\.log$ ]] || fail "raw log name $name"
    host=${BASH_REMATCH[1]}
    grep -qvE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$f" && fail "a line of $name lacks the time stamp: $(cat "$f")"
done

# Normalized on the stand-in machine with the shipped rule, each day that rsyslog wrote.
mkdir -p "$work/normalized"
cp "$src/samples/etc/qvezritem.csv" "$tool/var/etc/"
cp "$src/samples/rsyslog/qvezrrule_auth.ini" "$tool/etc/rule/"
"$build/bin/qvezrcnvtdef" -N "$work/normalized" >/dev/null
"$build/bin/qvezrrulectl" -A qvezrrule_auth.ini >/dev/null 2>&1 || fail "the rule is refused"
for f in "$store"/*_auth_U_*.log; do
    day=$(basename "$f" .log)
    day=${day##*_}
    out=$("$build/bin/qvezrlogcnvt" -B "$day" 2>&1) || fail "qvezrlogcnvt -B $day: $out"
done
got=$(cat "$work/normalized"/*_auth_u_*.csv | tr -d '\r' | cut -d, -f8,19-23)
expected="\"$host\",\"auth\",\"alice\",\"login\",\"10.0.0.5\",\"success\"
\"$host\",\"auth\",\"eve\",\"login\",\"10.0.0.7\",\"failure\"
\"$host\",\"auth\",\"bob\",\"login\",\"10.0.0.6\",\"failure\"
\"$host\",\"auth\",\"alice\",\"sudo\",\"root\",\"/usr/bin/id -u\""
[ "$got" = "$expected" ] || fail "normalized items:
$got
expected:
$expected"
echo "rsyslog_collect_test: 4 records collected by rsyslogd and normalized"
