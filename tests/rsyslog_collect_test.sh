#!/usr/bin/env bash
# rsyslog as the collector: real rsyslogds in the foreground with samples/rsyslog/qvezr-collect.conf
# (each its own pid file, work folder and private unix socket, UDP and TCP on loopback only, none of
# the system's inputs), sshd and sudo lines sent with logger and as hostile datagrams and streams,
# the raw logs they write normalized with samples/rsyslog/qvezrrule_auth.ini on a stand-in machine,
# and the names, lines and items checked. The machine's own syslog is never touched; the only
# processes started here are these rsyslogds, which are stopped here.
#
#   tests/rsyslog_collect_test.sh SOURCE BUILD
#
# Cases: lines that claim the host "fw1", a non-ASCII host and a host of 300 bytes, stamped 2001,
# 2099 and with a year-less stamp, are filed under the address they came from and the day they came,
# with the sender's stamp kept in the text. A second collector whose configuration takes the host
# from the line instead (the shipped one with %fromhost% replaced) shows what becomes of names a
# resolver could give: "_" turned into "-", a name with other characters filed under the address,
# a long one cut to 128 bytes, each a raw log the normalizer takes.
set -euo pipefail
src=$1
build=$2
test_name=rsyslog_collect_test
. "$src/tests/road_lib.sh"
find_rsyslogd
[ -n "$rsyslogd" ] || fail "rsyslogd not found: install Debian's rsyslog package (scripts/setup-env.sh does)"
command -v logger >/dev/null || fail "logger not found: install Debian's bsdutils package"
command -v python3 >/dev/null || fail "python3 not found (it picks a free UDP port)"
road_begin
first_day=$(date +%Y%m%d)

# collector NAME STORE CONFIG [UDPPORT]: an rsyslogd in the foreground with CONFIG (its store
# folder replaced by STORE), a private socket, TCP on a free loopback port (written to
# NAME/tcp.port) and UDP on UDPPORT when given; returns when it listens.
collector() {
    local name=$1 into=$2 config=$3 udp=${4:-}
    local rs=$work/$name
    mkdir -p "$rs" "$into"
    sed "s|/var/lib/qv-machine/storage|$into|" "$config" >"$rs/qvezr-collect.conf"
    {
        echo "global(workDirectory=\"$rs\")"
        echo 'module(load="imuxsock" SysSock.Use="off")'
        echo "input(type=\"imuxsock\" Socket=\"$rs/log.sock\")"
        echo 'module(load="imtcp")'
        echo "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"$rs/tcp.port\")"
        if [ -n "$udp" ]; then
            echo 'module(load="imudp")'
            echo "input(type=\"imudp\" address=\"127.0.0.1\" port=\"$udp\")"
        fi
        echo "include(file=\"$rs/qvezr-collect.conf\")"
    } >"$rs/rsyslog.conf"
    "$rsyslogd" -N1 -f "$rs/rsyslog.conf" >"$rs/check.log" 2>&1 ||
        fail "the configuration is refused: $(cat "$rs/check.log")"
    "$rsyslogd" -n -f "$rs/rsyslog.conf" -i "$rs/rsyslogd.pid" >"$rs/out.log" 2>&1 &
    road_started $! TERM "the rsyslogd of $name" "$rs/out.log"
    collectors+=($!)
    wait_for "socket of $name" 300 test -S "$rs/log.sock"
    wait_for "TCP port of $name" 300 test -s "$rs/tcp.port"
}
collectors=()
stop_collectors() {
    local p
    for p in "${collectors[@]}"; do
        road_stop "$p"
    done
    collectors=()
}
# Each line of stdin as one datagram to 127.0.0.1:PORT.
send_udp() { python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for line in sys.stdin.buffer.read().split(b"\n"):
    if line:
        s.sendto(line, ("127.0.0.1", int(sys.argv[1])))' "$1"; }
# Stdin as one stream to the TCP port of collector NAME (a line per message).
send_tcp() { python3 -c '
import socket, sys
s = socket.create_connection(("127.0.0.1", int(open(sys.argv[1]).read())))
s.sendall(sys.stdin.buffer.read())
s.close()' "$work/$1/tcp.port"; }
lines_in() { cat "$1"/*_auth_U_*.log 2>/dev/null | wc -l; }
at_least() { [ "$(lines_in "$1")" -ge "$2" ]; }

# A free UDP port, and another when a process took it before rsyslogd could (imudp says so when it
# starts its inputs, before imtcp listens).
for attempt in 1 2 3; do
    udp_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    collector shipped "$store" "$src/samples/rsyslog/qvezr-collect.conf" "$udp_port"
    grep -q 'imudp' "$work/shipped/out.log" || break
    [ "$attempt" -lt 3 ] || fail "imudp listens on no free port: $(cat "$work/shipped/out.log")"
    stop_collectors
    rm -rf "$work/shipped"
done
named=$work/named-store
sed 's/replace(\$fromhost, /replace($hostname, /' "$src/samples/rsyslog/qvezr-collect.conf" >"$work/named.conf"
grep -q 'replace(\$hostname, ' "$work/named.conf" || fail "the host's line of the configuration was not found"
collector named "$named" "$work/named.conf"

long=$(printf 'h%.0s' $(seq 300))
long128=${long:0:128}
# The host's own lines, through its socket.
send() { logger -u "$work/shipped/log.sock" -t "$1" -- "$2"; }
send sshd "Accepted password for alice from 10.0.0.5 port 50022 ssh2"
send sshd "Failed password for invalid user eve from 10.0.0.7 port 50023 ssh2"
send sshd "Failed password for bob from 10.0.0.6 port 50024 ssh2"
send sudo "    alice : TTY=pts/0 ; PWD=/home/alice ; USER=root ; COMMAND=/usr/bin/id -u"
send cron "(root) CMD (run-parts /etc/cron.hourly)" # neither sshd nor sudo: not collected
# Strangers' lines over the network, each claiming a host and a time of its own.
hostile() {
    printf '%s\n' "<38>1 2001-01-01T00:00:00Z fw1 sshd 4242 - - Accepted password for mallory from 10.9.9.9 port 1 ssh2" \
        "<38>1 2099-12-31T23:59:59Z fw1 sshd 4243 - - Failed password for root from 10.9.9.9 port 2 ssh2" \
        "<38>1 2001-06-15T12:00:00+09:00 ünï sshd 4244 - - Accepted publickey for carol from 10.9.9.7 port 3 ssh2" \
        "<38>1 2099-01-01T00:00:00Z $long sshd 4245 - - Failed password for dave from 10.9.9.6 port 4 ssh2" \
        "<38>1 2001-01-01T00:00:00Z a_b sshd 4246 - - Failed password for erin from 10.9.9.5 port 5 ssh2" \
        "<38>1 2001-01-01T00:00:00Z x,y sshd 4247 - - Failed password for frank from 10.9.9.4 port 6 ssh2"
}
hostile | head -n 2 | send_udp "$udp_port"
hostile | tail -n +3 | send_tcp shipped
printf '<86>Jan  1 00:00:00 fw1 sudo:    mallory : TTY=pts/9 ; PWD=/ ; USER=root ; COMMAND=/bin/sh\n' | send_tcp shipped
hostile | send_tcp named
wait_for "11 lines in $store" 300 at_least "$store" 11
wait_for "6 lines in $named" 300 at_least "$named" 6
stop_collectors
last_day=$(date +%Y%m%d)

[ "$(lines_in "$store")" -eq 11 ] || fail "$(lines_in "$store") lines written, 11 expected: $(cat "$store"/*)"
# Every file: a host and a day the collector knows, each line stamped with that day, the sender's
# stamp as its fourth word.
local_host= net_host=
for f in "$store"/*; do
    name=$(basename "$f")
    [[ $name =~ ^([A-Za-z0-9.:-]{1,128})_auth_U_([0-9]{8})\.log$ ]] || fail "raw log name $name"
    host=${BASH_REMATCH[1]} day=${BASH_REMATCH[2]}
    [ "$day" = "$first_day" ] || [ "$day" = "$last_day" ] || fail "$name is not filed under the day it came"
    stamp="${day:0:4}/${day:4:2}/${day:6:2} [0-9]{2}:[0-9]{2}:[0-9]{2} $host [0-9]{4}-[0-9]{2}-[0-9]{2}T[^ ]+ [^ ]+: "
    grep -qvE "^$stamp" "$f" && fail "a line of $name lacks the arrival, the sender or the sent stamp: $(cat "$f")"
    if grep -q 'sshd\[4242\]' "$f"; then net_host=$host; fi
    if grep -q 'alice from 10.0.0.5' "$f"; then local_host=$host; fi
done
[ -n "$net_host" ] && [ -n "$local_host" ] || fail "the lines are not all found: $(ls "$store")"
case "$net_host" in fw1 | hhhh* | a-b | x*y | *ünï*) fail "the network lines are filed under the claimed host $net_host" ;; esac
net_file=$(ls "$store"/"$net_host"_auth_U_*.log)
[ "$(wc -l <"$net_file")" -eq 7 ] || fail "the 7 network lines are not all under $net_host: $(cat "$store"/*)"
for sent in 2001-01-01T00:00:00Z 2099-12-31T23:59:59Z 2001-06-15T12:00:00+09:00 2099-01-01T00:00:00Z; do
    grep -q " $net_host $sent sshd\[" "$net_file" || fail "the sender's stamp $sent is not in the text: $(cat "$net_file")"
done

# The collector that trusts the line's host: each name made one a raw log may hold.
expect_named="127.0.0.1 2
a-b 1
fw1 2
$long128 1"
got_named=$(for f in "$named"/*; do n=$(basename "$f"); echo "${n%%_auth_U_*} $(wc -l <"$f")"; done | sort)
[ "$got_named" = "$expect_named" ] || fail "names made of the lines' hosts:
$got_named
expected:
$expect_named"

# Normalized on the stand-in machine with the shipped rule, each day and folder that rsyslog wrote.
road_normalize "$src/samples/rsyslog/qvezrrule_auth.ini" "$store" "$named"
items() { cat "$work/normalized"/"$1"_auth_u_*.csv | tr -d '\r' | cut -d, -f"$2"; }
got=$(items "$local_host" 8,19-23)
expected="\"$local_host\",\"auth\",\"alice\",\"login\",\"10.0.0.5\",\"success\"
\"$local_host\",\"auth\",\"eve\",\"login\",\"10.0.0.7\",\"failure\"
\"$local_host\",\"auth\",\"bob\",\"login\",\"10.0.0.6\",\"failure\"
\"$local_host\",\"auth\",\"alice\",\"sudo\",\"root\",\"/usr/bin/id -u\""
if [ "$local_host" = "$net_host" ]; then
    got=$(echo "$got" | grep -E '"(alice|eve|bob)"')
fi
[ "$got" = "$expected" ] || fail "normalized items of the host's own lines:
$got
expected:
$expected"
got=$(items "$net_host" 8,19-23 | grep -vE '"(alice|eve|bob)"')
expected="\"$net_host\",\"auth\",\"mallory\",\"login\",\"10.9.9.9\",\"success\"
\"$net_host\",\"auth\",\"root\",\"login\",\"10.9.9.9\",\"failure\"
\"$net_host\",\"auth\",\"carol\",\"login\",\"10.9.9.7\",\"success\"
\"$net_host\",\"auth\",\"dave\",\"login\",\"10.9.9.6\",\"failure\"
\"$net_host\",\"auth\",\"erin\",\"login\",\"10.9.9.5\",\"failure\"
\"$net_host\",\"auth\",\"frank\",\"login\",\"10.9.9.4\",\"failure\"
\"$net_host\",\"auth\",\"mallory\",\"sudo\",\"root\",\"/bin/sh\""
[ "$got" = "$expected" ] || fail "normalized items of the network lines:
$got
expected:
$expected"
# The record's time is the arrival: the day of the file, never 2001 or 2099.
items "$net_host" 1 | grep -qvE "^\"(${first_day:0:4}/${first_day:4:2}/${first_day:6:2}|${last_day:0:4}/${last_day:4:2}/${last_day:6:2}) " &&
    fail "a record's time is not its arrival: $(items "$net_host" 1)"
for host in 127.0.0.1 a-b fw1 "$long128"; do
    [ "$(items "$host" 8 | sort -u)" = "\"$host\"" ] || fail "the raw log of $host is not normalized: $(ls "$work/normalized")"
done
echo "rsyslog_collect_test: 11 lines filed by sender and arrival, 6 named ones made safe, all normalized"
