#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a PostgreSQL
# cluster of its own on loopback, runs every test (SQLite, PostgreSQL, ODBC)
# and stops the cluster again, also when something fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

export TOLVANE_TEST_PGUSER=tolvane_test
# A password with the characters that could break a connection text.
export TOLVANE_TEST_PGPASSWORD="p;w=d}x'y{z"
export TOLVANE_TEST_PGHOST=127.0.0.1
# Qt wants a private runtime folder; CI runs without a login session.
runtime=$(mktemp -d /tmp/tolvane-run-XXXXXX)
export XDG_RUNTIME_DIR=$runtime
cluster=$(mktemp -d /tmp/tolvane-pg-XXXXXX)
chmod 755 "$cluster"
trap '"$root/scripts/pg-cluster.sh" stop "$cluster"; rm -rf "$runtime"' EXIT
TOLVANE_TEST_PGPORT=$("$root/scripts/pg-cluster.sh" start "$cluster")
export TOLVANE_TEST_PGPORT

cd "${TOLVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j2 "$@"
