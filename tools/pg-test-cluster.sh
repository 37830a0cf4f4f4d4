#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PostgreSQL cluster for the server base's tests and benchmarks: made in DIR by initdb,
# run by an unprivileged user (nobody, where the caller is root: PostgreSQL refuses root),
# listening on a Unix socket in DIR only, never on TCP. Trust for every local role but
# quizgen_password, which must give its password (the tests of where libpq takes one).
#
# Usage: pg-test-cluster.sh start|stop|halt|resume DIR
#   start   makes and starts the cluster; a cluster of ours left in DIR by a run that was killed
#           is stopped and removed first. Prints the environment that reaches it.
#   stop    stops the cluster and removes DIR (only a DIR this script made)
#   halt    stops the server as an administrator does (pg_ctl stop -m fast), keeping its data
#   resume  starts a halted server again
# Clients reach it with PGHOST=DIR PGPORT=5432 PGUSER=quizgen_test.
set -euo pipefail

command="${1:-}"
dir="${2:-}"
if [ -z "$command" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop|halt|resume DIR" >&2
    exit 2
fi
marker="$dir/quizgen-test-cluster"
data="$dir/data"

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
        bindir="$candidate"
        break
    fi
done
if [ -z "$bindir" ]; then
    echo "$0: no PostgreSQL server found (Debian's postgresql package: tools/install-deps.sh test)" >&2
    exit 1
fi

# The cluster's user: the caller, or nobody where the caller is root.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd / && runuser -u nobody -g nogroup -- "$@")
    else
        "$@"
    fi
}

pg_ctl_fast_stop() {
    if [ -f "$data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null || true
    fi
}

remove_ours() {
    if [ -e "$dir" ]; then
        if [ ! -f "$marker" ]; then
            echo "$0: $dir exists and is no cluster of this script's: left alone" >&2
            exit 1
        fi
        pg_ctl_fast_stop
        rm -rf "$dir"
    fi
}

case "$command" in
start)
    remove_ours
    mkdir -p "$dir"
    chmod 700 "$dir"
    touch "$marker"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody:nogroup "$dir"
    fi
    as_owner "$bindir/initdb" -D "$data" -U quizgen_test --auth=trust -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    {
        echo "local all quizgen_password scram-sha-256"
        echo "local all all trust"
    } >"$data/pg_hba.conf"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$data/pg_hba.conf"
    fi
    # No TCP at all; the socket in DIR; enough connections for eight drawers, their
    # administrator and the tests' own.
    as_owner "$bindir/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses= -c unix_socket_directories=$dir -c port=5432 -c max_connections=80" \
        start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "PGHOST=$dir PGPORT=5432 PGUSER=quizgen_test"
    ;;
stop)
    remove_ours
    ;;
halt)
    [ -f "$marker" ] || { echo "$0: no cluster in $dir" >&2; exit 1; }
    as_owner "$bindir/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
    ;;
resume)
    [ -f "$marker" ] || { echo "$0: no cluster in $dir" >&2; exit 1; }
    as_owner "$bindir/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses= -c unix_socket_directories=$dir -c port=5432 -c max_connections=80" \
        start >/dev/null
    ;;
*)
    echo "usage: $0 start|stop|halt|resume DIR" >&2
    exit 2
    ;;
esac
