#!/bin/sh
# Counts the instructions of each measured loop of bench_db_SqliteLayerBench under callgrind (repeatable,
# unlike times on a shared machine) and prints the layer / bare ratio of each pair.
# Usage: bench/db/count-instructions.sh <path to bench_db_SqliteLayerBench> [iterations]
set -eu
bench=${1:?path to bench_db_SqliteLayerBench}
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }
iterations=${2:-20000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="*$1*" \
        "$bench" --benchmark_filter="^$1(/|\$)" --iterations="$iterations" >/dev/null 2>"$out/$1.log"
    n=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/$1.log")
    [ "${n:-0}" -gt 0 ] || { echo "no instructions counted for $1" >&2; cat "$out/$1.log" >&2; exit 1; }
    echo "$n"
}

for pair in SelectByKey InsertInTransaction InsertInTransactionWal AutocommitUpdate AutocommitUpdateWal; do
    layer=$(count "Layer$pair")
    bare=$(count "Bare$pair")
    awk -v p="$pair" -v l="$layer" -v b="$bare" -v n="$iterations" 'BEGIN {
        printf "%-28s instructions per statement: layer %.0f, bare %.0f, layer / bare = %.2f\n", p, l / n, b / n, l / b
    }'
done
