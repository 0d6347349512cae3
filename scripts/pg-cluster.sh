#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on loopback for the tests.
#   pg-cluster.sh start DIR   prints the port it listens on
#   pg-cluster.sh stop DIR
#   pg-cluster.sh halt DIR     stops the server at once, keeps its data
#   pg-cluster.sh resume DIR   starts a halted server again on its old port
# As root the server runs as the "postgres" user, which initdb demands.
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -n "$bindir" ]] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

cmd=$1 dir=$2
case "$cmd" in
start)
  mkdir -p "$dir"
  [[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
  pwfile="$dir/pw"
  printf '%s\n' "$TOLVANE_TEST_PGPASSWORD" >"$pwfile"
  [[ $(id -u) -eq 0 ]] && chown postgres: "$pwfile"
  # Password logins on loopback, so the tests really hand a password over.
  as_owner "$bindir/initdb" -D "$dir/data" -U "$TOLVANE_TEST_PGUSER" --pwfile="$pwfile" \
    -E UTF8 --locale=C.UTF-8 --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$pwfile"
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 20000))
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=200" start >/dev/null; then
      echo "$port" >"$dir/port"
      echo "$port"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
halt)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  ;;
resume)
  port=$(cat "$dir/port")
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=200" start >/dev/null
  ;;
stop)
  [[ -d "$dir/data" ]] && as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop|halt|resume DIR" >&2; exit 2 ;;
esac
