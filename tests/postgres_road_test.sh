#!/usr/bin/env bash
# PostgreSQL's log through syslog to the rsyslog road: a cluster of its own (initdb in a temp folder
# owned by nobody, run as nobody, no TCP, its socket in that folder) with
# samples/postgresql/qvezr-postgresql.conf, whose syslog(3) reaches an rsyslogd of its own (its own
# pid file, work folder and socket) with samples/rsyslog/qvezr-collect.conf and
# samples/postgresql/qvezr-postgres-rsyslog.conf; psql makes a login, a failed password and
# statements, one of several lines (one of them beginning with a date); the raw log is normalized
# with samples/postgresql/qvezrrule_postgres.ini and the items checked.
#
# syslog(3) writes to /dev/log only, so PostgreSQL runs in a mount namespace of its own whose /dev
# holds the null, zero, random and urandom of the machine, a shared-memory folder of its own and,
# as "log", the rsyslogd's socket: the machine's /dev and syslog are never touched. The processes
# started here (rsyslogd, and the postgres server with the processes it starts) are stopped here.
#
#   tests/postgres_road_test.sh SOURCE BUILD
#
# Exits 77 (skipped) without PostgreSQL's server, psql, rsyslogd, or the rights to make a mount
# namespace and to run as nobody.
set -euo pipefail
src=$1
build=$2
test_name=postgres_road_test
. "$src/tests/road_lib.sh"
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$pgbin" ] && [ -x "$pgbin/postgres" ] && [ -x "$pgbin/initdb" ] ||
    skip "no PostgreSQL server in /usr/lib/postgresql (Debian's postgresql; scripts/setup-env.sh installs it)"
command -v psql >/dev/null || skip "psql not found (Debian's postgresql-client)"
find_rsyslogd
[ -n "$rsyslogd" ] || skip "rsyslogd not found (Debian's rsyslog)"
[ "$(id -u)" -eq 0 ] || skip "not root: the test needs a mount namespace and to run PostgreSQL as nobody"
unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace may be made here"
command -v setpriv >/dev/null || skip "setpriv not found (Debian's util-linux)"
road_begin
chmod 755 "$work"

# The collector.
rs=$work/rsyslog
mkdir -p "$rs"
sed "s|/var/lib/qv-machine/storage|$store|" "$src/samples/rsyslog/qvezr-collect.conf" >"$rs/qvezr-collect.conf"
cat >"$rs/rsyslog.conf" <<CONF
global(workDirectory="$rs")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$rs/log.sock")
include(file="$rs/qvezr-collect.conf")
include(file="$src/samples/postgresql/qvezr-postgres-rsyslog.conf")
CONF
"$rsyslogd" -N1 -f "$rs/rsyslog.conf" >"$rs/check.log" 2>&1 || fail "the configuration is refused: $(cat "$rs/check.log")"
"$rsyslogd" -n -f "$rs/rsyslog.conf" -i "$rs/rsyslogd.pid" >"$rs/out.log" 2>&1 &
rs_pid=$!
road_started "$rs_pid" TERM rsyslogd "$rs/out.log"
wait_for "rsyslogd's socket" 300 test -S "$rs/log.sock"
chmod 666 "$rs/log.sock"

# The cluster, owned by nobody; the superuser's password is known, so that a wrong one fails.
pg=$work/pg
mkdir -p "$pg/sock" "$pg/dev"
echo 'right horse' >"$pg/password"
chown -R nobody:nogroup "$pg"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
as_nobody "$pgbin/initdb" -D "$pg/data" -U qvadmin --pwfile="$pg/password" --auth=scram-sha-256 \
    --no-sync >"$pg/initdb.log" 2>&1 || fail "initdb: $(cat "$pg/initdb.log")"
{
    cat "$src/samples/postgresql/qvezr-postgresql.conf"
    echo "listen_addresses = ''"
    echo "unix_socket_directories = '$pg/sock'"
} >>"$pg/data/postgresql.conf"

# The server in a mount namespace whose /dev/log is the collector's socket.
unshare --mount --propagation private -- bash -c '
    set -e
    dev=$1 sock=$2
    shift 2
    for name in null zero full random urandom; do
        touch "$dev/$name"
        mount --bind "/dev/$name" "$dev/$name"
    done
    mkdir -p "$dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$dev/shm"
    touch "$dev/log"
    mount --bind "$sock" "$dev/log"
    mount --rbind "$dev" /dev
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
' postgres-in-namespace "$pg/dev" "$rs/log.sock" "$pgbin/postgres" -D "$pg/data" >"$pg/out.log" 2>&1 &
pg_pid=$!
road_started "$pg_pid" INT postgres "$pg/out.log"
store_has() { grep -qF -- "$1" "$store"/*_postgres_U_*.log 2>/dev/null; }
wait_for "PostgreSQL's start in $store" 600 store_has "database system is ready to accept connections"

sql() { PGPASSWORD=$1 psql -X -q -h "$pg/sock" -U qvadmin -d postgres -v ON_ERROR_STOP=1 -c "$2"; }
sql 'right horse' 'CREATE TABLE orders (id int, note text)' >/dev/null
PGPASSWORD='wrong horse' psql -X -h "$pg/sock" -U qvadmin -d postgres -c 'SELECT 1' >"$work/wrong.out" 2>&1 &&
    fail "a wrong password was let in"
grep -q 'password authentication failed' "$work/wrong.out" || fail "psql with a wrong password: $(cat "$work/wrong.out")"
sql 'right horse' "INSERT INTO orders VALUES (1, 'first'),
    (2, 'second
2024/03/01 10:00:00 not a record of its own')" >/dev/null
wait_for "the statements in $store" 300 store_has "not a record of its own"
road_stop "$pg_pid"
road_stop "$rs_pid"

raw=$(ls "$store"/*_postgres_U_*.log)
[ "$(echo "$raw" | wc -l)" -eq 1 ] || fail "more than one raw log: $raw"
host=$(basename "$raw")
host=${host%%_postgres_U_*}
[ "$(grep -c 'INSERT INTO orders' "$raw")" -eq 1 ] || fail "the statement of several lines is not one line: $(cat "$raw")"

road_normalize "$src/samples/postgresql/qvezrrule_postgres.ini" "$store"
got=$(cat "$work/normalized"/*_postgres_u_*.csv | tr -d '\r' | python3 -c '
import csv, sys
for row in csv.reader(sys.stdin):
    if row[20] != "_":
        print("|".join([row[7]] + row[18:23]))')
expected="$host|postgres|qvadmin|connect|postgres|success
$host|postgres|qvadmin|statement|postgres|CREATE TABLE orders (id int, note text)
$host|postgres|qvadmin|connect|postgres|failure
$host|postgres|qvadmin|connect|postgres|success
$host|postgres|qvadmin|statement|postgres|INSERT INTO orders VALUES (1, 'first'),#012#011    (2, 'second#012#0112024/03/01 10:00:00 not a record of its own')"
[ "$got" = "$expected" ] || fail "normalized items:
$got
expected:
$expected
raw log:
$(cat "$raw")"
echo "postgres_road_test: PostgreSQL's log through syslog and rsyslog normalized, a statement of several lines whole"
