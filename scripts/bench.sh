#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds the benchmarks in
# Release (./build-bench), makes the benchmark databases (SQLite files and a
# throwaway PostgreSQL cluster), runs every figure several times and writes
# docs/benchmarks.md. Each figure is a ratio against a floor measured in the
# same run on the same data, so a busy machine slows both sides alike; the
# window's stand-still figures are times against a goal in ms.
#   bench.sh [RUNS]      RUNS defaults to 5 (roughly 40 minutes on 2 cores, the build aside)
# TOLVANE_BENCH_QUICK=1 makes every data set a tenth of its size, runs once
# unless RUNS says otherwise and writes build-bench/benchmarks-quick.md: for
# trying the runner out (a few minutes), not for figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BENCH_BUILD_DIR:-$root/build-bench}
export TOLVANE_BENCH_QUICK=${TOLVANE_BENCH_QUICK:-0}
if [[ $TOLVANE_BENCH_QUICK == 1 ]]; then
  runs=${1:-1}
  out=${TOLVANE_BENCH_OUTPUT:-$build/benchmarks-quick.md}
  nList=10,000 nClick=2,000 nCommit=500 nExport=100,000 nExportTenth=10,000 nZh=20,000
else
  runs=${1:-5}
  out=${TOLVANE_BENCH_OUTPUT:-$root/docs/benchmarks.md}
  nList=100,000 nClick=20,000 nCommit=5,000 nExport=1,000,000 nExportTenth=100,000 nZh=200,000
fi
# Each direction's delay of the slow link: a round trip costs twice this.
linkDelay=10

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_ratios bench_sortablelist bench_vehicleimport delaylink
bench=$build/bench/bench_ratios

export TOLVANE_TEST_PGUSER=${TOLVANE_TEST_PGUSER:-tolvane_bench}
export TOLVANE_TEST_PGPASSWORD=${TOLVANE_TEST_PGPASSWORD:-bench-$RANDOM$RANDOM}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d /tmp/tolvane-bench-XXXXXX)
cluster=$(mktemp -d /tmp/tolvane-bench-pg-XXXXXX)
chmod 755 "$cluster"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The journal file of the saves and commits measured goes with the rest.
export XDG_DATA_HOME=$work/data
linkPid=
trap '[[ -n $linkPid ]] && kill "$linkPid"; "$root/scripts/pg-cluster.sh" stop "$cluster"; rm -rf "$work"' EXIT
port=$("$root/scripts/pg-cluster.sh" start "$cluster")
user=$TOLVANE_TEST_PGUSER
password=$TOLVANE_TEST_PGPASSWORD
for db in lists exports accountszh; do
  PGPASSWORD=$password psql -X -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "create database $db"
done
# The slow link: a forwarder on loopback holding each direction's data back.
"$build/bench/delaylink" "$port" "$linkDelay" >"$work/link.port" 2>>"$work/stderr" &
linkPid=$!
for ((i = 0; i < 50; i++)); do
  [[ -s $work/link.port ]] && break
  sleep 0.1
done
linkPort=$(head -n1 "$work/link.port")
[[ -n $linkPort ]] || { echo "the slow link did not start" >&2; exit 1; }
# A database on the cluster, directly or through the link (PORT=$linkPort).
pg() { echo "postgresql://127.0.0.1:${2:-$port}/$1"; }
odbc() { echo "odbc:DRIVER={${TOLVANE_BENCH_ODBC_DRIVER:-PostgreSQL Unicode}};SERVER=127.0.0.1;PORT=${2:-$port};DATABASE=$1"; }
link="$((2 * linkDelay)) ms link"

echo "Making the databases ($nList vehicles and accounts; $nExport rows to export; $nZh Chinese accounts)..."
for kind in lists exports accounts-zh; do
  "$bench" prepare "sqlite:$work/$kind.db" "" "" "$kind"
  "$bench" prepare "$(pg "${kind/-/}")" "$user" "$password" "$kind"
done

figures=$work/figures.tsv
: >"$figures"
run() { # backend server user password figure...
  local backend=$1
  shift
  "$bench" run "$@" 2>>"$work/stderr" | sed "s/^/$backend\t/" | tee -a "$figures"
}
lists="vehicle-list main-accounts main-click"
exports="export-accounts export-vehicles export-assignments"
for ((i = 1; i <= runs; i++)); do
  echo "Run $i of $runs"
  run SQLite "sqlite:$work/lists.db" "" "" $lists sort-text sort-number commit save gap-load gap-lock
  run SQLite "sqlite:$work/exports.db" "" "" $exports
  run SQLite "sqlite:$work/accounts-zh.db" "" "" export-accounts-zh
  for backend in PostgreSQL ODBC; do
    if [[ $backend == ODBC ]]; then at=odbc; else at=pg; fi
    if [[ $backend == ODBC ]]; then more=; else more="commit save"; fi
    run "$backend" "$($at lists)" "$user" "$password" $lists $more gap-load gap-lock
    run "$backend" "$($at exports)" "$user" "$password" $exports
    run "$backend" "$($at accountszh)" "$user" "$password" export-accounts-zh
    # The same through the slow link, the floors too.
    run "$backend, $link" "$($at lists "$linkPort")" "$user" "$password" $lists
    run "$backend, $link" "$($at exports "$linkPort")" "$user" "$password" $exports
  done
done

# Peak memory, each in a process of its own, per backend; an export's also at
# a tenth of the rows, to show it does not grow with them.
memory=$work/memory.tsv
: >"$memory"
mem() { # label backend server user password what
  "$bench" memory "$3" "$4" "$5" "$6" 2>>"$work/stderr" | cut -f2 | sed "s/^/$1\t$2\t/" | tee -a "$memory"
}
for backend in SQLite PostgreSQL ODBC; do
  case $backend in
    SQLite) at() { echo "sqlite:$work/$1.db"; }; u= p= ;;
    PostgreSQL) at() { pg "${1/-/}"; }; u=$user p=$password ;;
    ODBC) at() { odbc "${1/-/}"; }; u=$user p=$password ;;
  esac
  mem "$nList vehicles listed (vehicle list)" "$backend" "$(at lists)" "$u" "$p" vehicle-list
  for kind in accounts vehicles assignments; do
    # The lists database links only the clicked account's vehicles.
    if [[ $kind == assignments ]]; then n=$nClick; else n=$nExportTenth; fi
    mem "export of $n ${kind}" "$backend" "$(at lists)" "$u" "$p" "export-$kind"
    mem "export of $nExport ${kind}" "$backend" "$(at exports)" "$u" "$p" "export-$kind"
  done
done
# How long the window stands still while 100,000 rows are sorted or searched.
"$build/bench/bench_sortablelist" >"$work/responsiveness.txt" 2>>"$work/stderr"
cat "$work/responsiveness.txt"
# The vehicle import, journal included, against bare prepared statements.
(cd "$work" && "$build/bench/bench_vehicleimport") >"$work/import.txt" 2>>"$work/stderr"
cat "$work/import.txt"
# One large file in a process of its own: time and peak memory against its size.
largeLines=1500000
[[ $TOLVANE_BENCH_QUICK == 1 ]] && largeLines=150000
(cd "$work" && "$build/bench/bench_vehicleimport" --lines "$largeLines") >"$work/import-large.txt" 2>>"$work/stderr"
cat "$work/import-large.txt"

# The ODBC driver warns once per connection when it looks for the shared
# journal table and the database has none.
if grep -v -e propagateSizeHints -e 'relation \\"tolvanejournal\\" does not exist' -e '^$' "$work/stderr" >&2; then
  echo "bench_ratios reported problems (above)" >&2
fi

# The table: per figure the median of the runs and the spread of the ratio.
goal() { # figure backend
  case $1 in
    export-* | vehicle-list | main-accounts | main-click) if [[ $2 == *link ]]; then echo 2; return; fi ;;
  esac
  case $1 in
    main-click) if [[ $2 == ODBC ]]; then echo 1.5; else echo 1.2; fi ;;
    vehicle-list | main-accounts) echo 1.5 ;;
    sort-*) echo 3 ;;
    export-*) if [[ $2 == SQLite ]]; then echo 1.2; else echo 1.5; fi ;;
    commit | save) echo 2 ;;
    gap-*) echo 100 ;; # ms, not a ratio
  esac
}
describe() { # figure backend
  local through=
  [[ $2 == *link ]] && through=", through the same link"
  case $1 in
    vehicle-list) echo "vehicle list load, $nList vehicles of 50 makers | bare walk of its select (and of the makers' names)$through" ;;
    main-accounts) echo "main view, $nList accounts | bare walk of its select$through" ;;
    main-click) echo "main-view click on an account with $nClick vehicles | bare walk of its select (and of the makers' names)$through" ;;
    sort-text) echo "sort $nList rows by a Chinese name (shown list, repaint included) | \`std::sort\` of the GB18030 bytes" ;;
    sort-number) echo "sort $nList rows by a SIM number (shown list, repaint included) | \`std::sort\` of the numbers" ;;
    export-*)
      local what="$nExport ${1#export-}"
      [[ $1 == export-accounts-zh ]] && what="$nZh accounts, every text Chinese"
      if [[ $2 == SQLite ]]; then
        echo "export of $what | \`sqlite3 -csv\` of its query piped through \`iconv -t GB18030\`"
      else
        echo "export of $what | \`psql \\copy (query) to stdout csv\` piped through \`iconv -t GB18030\`$through"
      fi ;;
    commit) echo "assignment commit, $nCommit links (one of them new), journaled | one bare transaction, one prepared insert run $nCommit times" ;;
    save) echo "vehicle editor save, merged with the row as stored, journaled (200 saves) | the same locked read and update in bare transactions, 200 times" ;;
    gap-lock) echo "*window stand-still:* a vehicle save waiting 10 s for a lock another connection holds (the wait window up after 0.5 s) | the same 10 ms timer as long with nothing to do" ;;
    gap-load) echo "*window stand-still:* $nList accounts loaded into the shown main view, repaint included | the same 10 ms timer as long with nothing to do" ;;
  esac
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mkdir -p "$(dirname "$out")"
{
  echo "# Benchmarks"
  echo
  echo "Written by \`scripts/bench.sh $runs\` on $(date -u '+%Y-%m-%d %H:%M UTC'). Every figure is the time of"
  echo "Tolvane's own path divided by a floor measured in the same run on the same data;"
  echo "the table gives the median of $runs runs and, in brackets, the lowest and highest"
  echo "ratio. Release build, widgets on the \`$QT_QPA_PLATFORM\` platform. Database work runs on"
  echo "the program's database thread, started before connecting as the program does."
  [[ $TOLVANE_BENCH_QUICK == 1 ]] && echo "*Quick mode: every data set a tenth of its size; not figures to go by.*"
  echo
  echo "ODBC is the production path (the service's Oracle database is reached through it);"
  echo "here it runs through \`odbc-postgresql\` (driver ${TOLVANE_BENCH_ODBC_DRIVER:-PostgreSQL Unicode},"
  echo "$(dpkg-query -W -f '${Version}' odbc-postgresql 2>/dev/null || echo 'version unknown')) to the same cluster, with the server value"
  echo "as written in the settings file, so the connection's own defaults apply. Rows marked"
  echo "*$link* run through \`bench/delaylink\`, a forwarder on loopback that holds each"
  echo "direction's data back $linkDelay ms: every round trip costs $((2 * linkDelay)) ms, to the program and to its"
  echo "floor alike (\`psql\` connects through the same link)."
  echo
  echo "The *window stand-still* rows are times, not ratios: the longest the window's event"
  echo "loop went without a turn (a 10 ms timer on the window's thread, the largest interval"
  echo "between its firings), median of the runs and, in brackets, the shortest and longest;"
  echo "the goal is under 100 ms, met only when every run stays under it. Their floor is the"
  echo "same timer over as long a time with nothing to do: what the machine alone gives (its"
  echo "median, and in brackets the longest; on a machine shared with other work a process"
  echo "can stand still that long with nothing of its own to do)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores,"
  echo "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, $(uname -sr); load average at the end:"
  echo "$(cut -d' ' -f1-3 /proc/loadavg). Qt $(qtpaths6 --qt-version 2>/dev/null || echo 6), SQLite $(sqlite3 --version | cut -d' ' -f1),"
  echo "PostgreSQL $(psql --version | awk '{ print $3 }') (a throwaway cluster on loopback, fsync off)."
  echo
  echo "| path | floor | backend | Tolvane ms | floor ms | ratio (spread) | goal | met |"
  echo "|---|---|---|---:|---:|---|---:|---|"
  cut -f1,2 "$figures" | awk '!seen[$0]++' | while IFS=$'\t' read -r backend name; do
    # The driver's share has a table of its own, below.
    [[ $name == driver-walk-* || $name == *-over-walk ]] && continue
    rows=$(awk -F'\t' -v b="$backend" -v n="$name" '$1 == b && $2 == n' "$figures")
    ours=$(cut -f3 <<<"$rows" | median)
    floor=$(cut -f4 <<<"$rows" | median)
    ratios=$(awk -F'\t' '{ printf "%.3f\n", $3 / $4 }' <<<"$rows")
    ratio=$(median <<<"$ratios")
    low=$(sort -g <<<"$ratios" | head -n1)
    high=$(sort -g <<<"$ratios" | tail -n1)
    g=$(goal "$name" "$backend")
    if [[ $name == gap-* ]]; then
      # A time: met only when no run stood still longer than the goal.
      gaps=$(cut -f3 <<<"$rows" | sort -g)
      worst=$(tail -n1 <<<"$gaps")
      idleWorst=$(cut -f4 <<<"$rows" | sort -g | tail -n1)
      met=$(awk -v w="$worst" -v g="$g" 'BEGIN { print (w <= g) ? "yes" : "**no**" }')
      printf '| %s | %s | %.0f | %.0f | — (%.0f–%.0f ms; floor up to %.0f ms) | %s ms | %s |\n' \
        "$(describe "$name" "$backend")" "$backend" "$ours" "$floor" "$(head -n1 <<<"$gaps")" "$worst" "$idleWorst" "$g" "$met"
      continue
    fi
    met=$(awk -v r="$ratio" -v g="$g" 'BEGIN { print (r <= g) ? "yes" : "**no**" }')
    printf '| %s | %s | %.0f | %.0f | %.2f (%.2f–%.2f) | %s | %s |\n' "$(describe "$name" "$backend")" "$backend" \
      "$ours" "$floor" "$ratio" "$low" "$high" "$g" "$met"
  done
  echo
  echo "The ODBC driver's own share of each ODBC export: its bare walk of the same query on the"
  echo "program's connection (Qt runs the query; then blocks of 1,000 rows are fetched into bound"
  echo "wide-character arrays of the columns the export writes, and nothing is done with them),"
  echo "against the same \`psql \\copy\` floor, and the export against that walk; medians of the runs."
  echo "Where the walk alone is above the goal, no program reading through this driver can meet it."
  echo
  echo "| export | backend | driver's bare walk ms | floor ms | walk / floor (spread) | goal | Tolvane / walk (spread) |"
  echo "|---|---|---:|---:|---|---:|---|"
  cut -f1,2 "$figures" | awk '!seen[$0]++' | while IFS=$'\t' read -r backend name; do
    [[ $name == driver-walk-* ]] || continue
    kind=${name#driver-walk-}
    walkRows=$(awk -F'\t' -v b="$backend" -v n="$name" '$1 == b && $2 == n' "$figures")
    overRows=$(awk -F'\t' -v b="$backend" -v n="export-$kind-over-walk" '$1 == b && $2 == n' "$figures")
    spread() { awk -F'\t' '{ printf "%.3f\n", $3 / $4 }' | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f–%.2f", v[1], v[NR] }'; }
    ratioOf() { awk -F'\t' '{ printf "%.3f\n", $3 / $4 }' | median; }
    what="$nExport $kind"
    [[ $kind == accounts-zh ]] && what="$nZh accounts, every text Chinese"
    printf '| %s | %s | %.0f | %.0f | %.2f (%s) | %s | %.2f (%s) |\n' "$what" "$backend" \
      "$(cut -f3 <<<"$walkRows" | median)" "$(cut -f4 <<<"$walkRows" | median)" \
      "$(ratioOf <<<"$walkRows")" "$(spread <<<"$walkRows")" "$(goal "export-$kind" "$backend")" \
      "$(ratioOf <<<"$overRows")" "$(spread <<<"$overRows")"
  done
  echo
  echo "Peak resident memory of a process that does only this, per backend:"
  echo
  echo "| what | SQLite MiB | PostgreSQL MiB | ODBC MiB | goal | met |"
  echo "|---|---:|---:|---:|---|---|"
  cut -f1 "$memory" | awk '!seen[$0]++' | while IFS= read -r what; do
    peaks=$(awk -F'\t' -v w="$what" '$1 == w { printf "%s\t%.0f\n", $2, $3 }' "$memory")
    peak() { awk -F'\t' -v b="$1" '$1 == b { print $2 }' <<<"$peaks"; }
    case $what in
      *"vehicles listed"*) limit=200 ;;
      *"export of $nExport "*) limit=60 ;;
      *) limit= ;;
    esac
    if [[ -n $limit ]]; then
      met=$(cut -f2 <<<"$peaks" | awk -v l="$limit" '$1 >= l { bad = 1 } END { print bad ? "**no**" : "yes" }')
      printf '| %s | %s | %s | %s | under %s MiB | %s |\n' "$what" "$(peak SQLite)" "$(peak PostgreSQL)" "$(peak ODBC)" "$limit" "$met"
    else
      printf '| %s | %s | %s | %s | | |\n' "$what" "$(peak SQLite)" "$(peak PostgreSQL)" "$(peak ODBC)"
    fi
  done
  echo
  echo "Goals: under 200 MiB with $nList vehicles listed; under 60 MiB for an export of $nExport rows"
  echo "on every backend, the same peak as for a tenth of the rows, because the rows stream to the file."
  echo
  echo "The window while 100,000 rows are loaded, sorted and searched (\`bench_sortablelist\`, one run):"
  echo "\"longest gap\" is the longest the event loop went without a turn, i.e. how long the"
  echo "window could not answer input."
  echo
  echo '```'
  cat "$work/responsiveness.txt"
  echo '```'
  echo
  echo "The vehicle import (\`bench_vehicleimport\`, SQLite, one run): 100,000 new vehicles"
  echo "from a GBK file, then the same file with every plate changed, each written in one"
  echo "transaction with its journal entry (every vehicle's rows before and after); the floor"
  echo "is one bare transaction with one prepared insert, or update, for the same rows. Goal for"
  echo "the new vehicles: at most 2."
  echo
  echo '```'
  cat "$work/import.txt"
  echo '```'
  echo
  echo "A file of $largeLines new vehicles (\`bench_vehicleimport --lines $largeLines\`, SQLite, one run,"
  echo "a process of its own): the preview keeps the file's bytes and a small record per line, so"
  echo "its peak memory is a small multiple of the file's size. The write builds its rows a chunk"
  echo "at a time; what it adds to the peak is the import's journal entry (every new vehicle's"
  echo "row, held until the transaction commits)."
  echo
  echo '```'
  cat "$work/import-large.txt"
  echo '```'
  echo
  echo "How to read it and how the figures are taken: [bench/README.md](../bench/README.md)."
} >"$out"
echo "Wrote $out"
