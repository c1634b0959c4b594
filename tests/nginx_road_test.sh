#!/usr/bin/env bash
# nginx writing raw logs itself: an nginx of its own (its own prefix, loopback port, pid file and
# error log; one process, no workers) with samples/nginx/qvezr-nginx.conf in its http block, driven
# with curl; the raw log it writes normalized with samples/nginx/qvezrrule_web.ini on a stand-in
# machine and the combined fields checked item by item, a client's quote and non-ASCII bytes
# among them. The only process started here is this nginx, which is stopped here.
#
#   tests/nginx_road_test.sh SOURCE BUILD
#
# Exits 77 (skipped) when nginx or curl is absent.
set -euo pipefail
src=$1
build=$2
test_name=nginx_road_test
. "$src/tests/road_lib.sh"
nginx=$(command -v nginx || true)
[ -n "$nginx" ] || [ ! -x /usr/sbin/nginx ] || nginx=/usr/sbin/nginx
[ -n "$nginx" ] || skip "nginx not found (Debian's nginx-light; scripts/setup-env.sh installs it)"
command -v curl >/dev/null || skip "curl not found (Debian's curl)"
command -v python3 >/dev/null || fail "python3 not found (it picks a free port)"
road_begin
first_day=$(date +%Y%m%d)

p=$work/nginx
mkdir -p "$p/html/private" "$p/temp"
echo inside >"$p/html/private/index.html"
sed "s|/var/lib/qv-machine/storage|$store|" "$src/samples/nginx/qvezr-nginx.conf" >"$p/qvezr-nginx.conf"
echo 'alice:{PLAIN}secret' >"$p/htpasswd"
# start PORT: nginx in the foreground on 127.0.0.1:PORT; returns once its pid file names it, or 1
# when it ended first (the port was taken).
start() {
    cat >"$p/nginx.conf" <<CONF
daemon off;
master_process off;
pid $p/nginx.pid;
error_log $p/error.log;
events {}
http {
    client_body_temp_path $p/temp/body;
    proxy_temp_path $p/temp/proxy;
    fastcgi_temp_path $p/temp/fastcgi;
    uwsgi_temp_path $p/temp/uwsgi;
    scgi_temp_path $p/temp/scgi;
    include $p/qvezr-nginx.conf;
    server {
        listen 127.0.0.1:$1;
        root $p/html;
        location = / { return 200 "hello\n"; }
        location /private/ { auth_basic "qv"; auth_basic_user_file $p/htpasswd; }
    }
}
CONF
    rm -f "$p/nginx.pid"
    "$nginx" -p "$p" -e "$p/error.log" -c "$p/nginx.conf" >"$p/out.log" 2>&1 &
    pid=$!
    road_started "$pid" QUIT nginx "$p/error.log"
    local n=0
    until [ -s "$p/nginx.pid" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            road_stop "$pid"
            return 1
        fi
        n=$((n + 1))
        [ "$n" -le 300 ] || fail "nginx wrote no pid file in 30 s: $(cat "$p/error.log")"
        sleep 0.1
    done
}
port=
for attempt in 1 2 3; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if start "$port"; then break; fi
    port=
done
[ -n "$port" ] || fail "nginx does not start: $(cat "$p/error.log" "$p/out.log")"

url=http://127.0.0.1:$port
status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
[ "$(status -A 'curl-test' "$url/")" = 200 ] || fail "GET / failed"
[ "$(status -A 'curl-test' "$url/missing?q=1")" = 404 ] || fail "GET /missing is not 404"
[ "$(status -A 'curl-test' -u alice:secret "$url/private/")" = 200 ] || fail "alice is refused"
[ "$(status -A 'curl-test' -u mallory:guess "$url/private/")" = 401 ] || fail "mallory is let in"
[ "$(status -A 'Mozilla "quoted" é' -e 'http://ref.example/a' -X POST "$url/")" = 200 ] || fail "POST / failed"
five() { [ "$(cat "$store"/*_web_U_*.log 2>/dev/null | wc -l)" -ge 5 ]; }
wait_for "5 lines in $store" 300 five
road_stop "$pid"
last_day=$(date +%Y%m%d)

for f in "$store"/*; do
    name=$(basename "$f")
    [[ $name =~ ^[A-Za-z0-9.-]{1,128}_web_U_([0-9]{8})\.log$ ]] || fail "raw log name $name"
    day=${BASH_REMATCH[1]}
    [ "$day" = "$first_day" ] || [ "$day" = "$last_day" ] || fail "$name is not of the day"
    grep -qvE "^${day:0:4}/${day:4:2}/${day:6:2} [0-9]{2}:[0-9]{2}:[0-9]{2} 127\.0\.0\.1 - " "$f" &&
        fail "a line of $name does not start a record: $(cat "$f")"
    LC_ALL=C grep -q '[^ -~]' "$f" && fail "$name holds a byte that is not 7-bit text: $(cat -A "$f")"
done
host=$(ls "$store" | head -n 1)
host=${host%%_web_U_*}

road_normalize "$src/samples/nginx/qvezrrule_web.ini" "$store"
got=$(cat "$work/normalized"/*_web_u_*.csv | tr -d '\r' | cut -d, -f8,19-23,25-28)
expected="\"$host\",\"web\",\"-\",\"GET\",\"/\",\"200\",\"127.0.0.1\",\"6\",\"-\",\"curl-test\"
\"$host\",\"web\",\"-\",\"GET\",\"/missing?q=1\",\"404\",\"127.0.0.1\",\"$(sed -n 's/.* 404 \([0-9]*\) .*/\1/p' "$store"/*)\",\"-\",\"curl-test\"
\"$host\",\"web\",\"alice\",\"GET\",\"/private/\",\"200\",\"127.0.0.1\",\"7\",\"-\",\"curl-test\"
\"$host\",\"web\",\"mallory\",\"GET\",\"/private/\",\"401\",\"127.0.0.1\",\"$(sed -n 's/.* 401 \([0-9]*\) .*/\1/p' "$store"/*)\",\"-\",\"curl-test\"
\"$host\",\"web\",\"-\",\"POST\",\"/\",\"200\",\"127.0.0.1\",\"6\",\"http://ref.example/a\",\"Mozilla \\x22quoted\\x22 \\xC3\\xA9\""
[ "$got" = "$expected" ] || fail "normalized items:
$got
expected:
$expected"
echo "nginx_road_test: 5 requests written as raw logs by nginx and normalized"
