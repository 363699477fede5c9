#!/usr/bin/env bash
# host/'s include graph, for reading: each room from the bottom up with the rooms it
# includes and how often, then every arrow back up and every cycle (none expected). With
# --units, every part (a header with its source) and the parts it includes, by room.
# The rooms and their order are tests/check_layers.sh's, which the suite runs.
#   tools/include-graph.sh [--units]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
    "") exec "$root/tests/check_layers.sh" --graph "$root" ;;
    --units) exec "$root/tests/check_layers.sh" --units "$root" ;;
    *) echo "usage: tools/include-graph.sh [--units]" >&2; exit 2 ;;
esac
