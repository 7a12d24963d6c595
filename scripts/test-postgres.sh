#!/usr/bin/env bash
# A real PostgreSQL server for the tests of the server register: made afresh
# in a temporary folder, listening on 127.0.0.1 on a free port only, with
# scram-sha-256 authentication, holding the database "morbelt" with a
# register made by morbelt-history init-server.
#
#   scripts/test-postgres.sh start DIR MORBELT-HISTORY [EMULATOR]
#   scripts/test-postgres.sh stop DIR
#
# start writes DIR/server.env, lines of NAME=VALUE that the tests read
# (tests/support/test_server.h): admin and station, the connection strings of
# the administrator and of a station's role (their passwords are in the
# password file DIR/pgpass, never in a string), passfile, and the server's
# folder. Where no server can be started (no postgresql-15), it writes
# DIR/unavailable with the reason instead and ends with status 0: the tests
# then skip, and fail under MORBELT_REQUIRE_TOOLS. EMULATOR runs
# MORBELT-HISTORY (wine, for the Windows suite). stop stops the server and
# removes its folder.
#
# The server runs as an ordinary user: as root, as nobody (setpriv, package
# util-linux), in a folder of its own under /tmp.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
    echo "usage: $0 start DIR MORBELT-HISTORY [EMULATOR] | stop DIR" >&2
    exit 2
fi

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}

stop() {
    [ -f "$dir/server.env" ] || return 0
    local data bindir
    data=$(sed -n 's/^data=//p' "$dir/server.env")
    bindir=$(sed -n 's/^bindir=//p' "$dir/server.env")
    if [ -n "$data" ] && [ -d "$data" ]; then
        as_server_user "$bindir/pg_ctl" -D "$data/db" -m fast -w stop >/dev/null 2>&1 || true
        rm -rf "$data"
    fi
    rm -f "$dir/server.env"
}

if [ "$command" = stop ]; then
    stop
    exit 0
fi
[ "$command" = start ] || { echo "$0: unknown command $command" >&2; exit 2; }
history_program=${3:?"$0 start needs the path of morbelt-history"}
emulator=${4:-}

mkdir -p "$dir"
rm -f "$dir/unavailable" "$dir/server.env"
unavailable() {
    echo "$*" >"$dir/unavailable"
    echo "$0: no test server: $*" >&2
    exit 0
}

bindir=$(find /usr/lib/postgresql -maxdepth 3 -path '*/bin/initdb' 2>/dev/null | sort -V | tail -n 1)
bindir=${bindir%/initdb}
[ -n "$bindir" ] || unavailable "PostgreSQL's server programs are missing (package postgresql-15)"
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null; then
    unavailable "running as root without setpriv (package util-linux) to start the server as an ordinary user"
fi

data=$(mktemp -d /tmp/morbelt-test-server.XXXXXX)
chmod 755 "$data"
[ "$(id -u)" -ne 0 ] || chown 65534:65534 "$data"
password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
station_password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" >"$data/pwfile"
[ "$(id -u)" -ne 0 ] || chown 65534:65534 "$data/pwfile"
if ! as_server_user "$bindir/initdb" -D "$data/db" -U morbelt_admin --pwfile="$data/pwfile" \
    --auth=scram-sha-256 -E UTF8 --locale=C >"$data/initdb.log" 2>&1; then
    cat "$data/initdb.log" >&2
    rm -rf "$data"
    unavailable "initdb failed (its log is above)"
fi
rm -f "$data/pwfile"

port=
for _ in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 40000))
    if as_server_user "$bindir/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $candidate -k $data -c max_connections=200" \
        start >/dev/null 2>&1; then
        port=$candidate
        break
    fi
done
if [ -z "$port" ]; then
    tail -n 20 "$data/server.log" >&2 || true
    rm -rf "$data"
    unavailable "the server did not start on any of 20 ports (its log is above)"
fi

# The passwords are in the password file alone, as a lab keeps them.
umask 077
printf '127.0.0.1:%s:*:morbelt_admin:%s\n127.0.0.1:%s:*:morbelt_test_station:%s\n' \
    "$port" "$password" "$port" "$station_password" >"$dir/pgpass"
export PGPASSFILE=$dir/pgpass
admin="host=127.0.0.1 port=$port user=morbelt_admin dbname=morbelt"
station="host=127.0.0.1 port=$port user=morbelt_test_station dbname=morbelt"
psql=$bindir/psql
[ -x "$psql" ] || psql=psql
"$psql" -X -q -v ON_ERROR_STOP=1 "host=127.0.0.1 port=$port user=morbelt_admin dbname=postgres" \
    -c "CREATE DATABASE morbelt" >/dev/null
$emulator "$history_program" --history "$admin" init-server >"$data/init-server.log" 2>&1 || {
    cat "$data/init-server.log" >&2
    exit 1
}
# A station's login role, a member of the role that init-server made.
"$psql" -X -q -v ON_ERROR_STOP=1 "$admin" -v password="$station_password" >/dev/null <<'SQL'
CREATE ROLE morbelt_test_station LOGIN PASSWORD :'password' IN ROLE morbelt_station;
SQL

cat >"$dir/server.env" <<EOF
admin=$admin
station=$station
passfile=$dir/pgpass
data=$data
bindir=$bindir
port=$port
EOF
echo "$0: test server on 127.0.0.1 port $port ($data)" >&2
