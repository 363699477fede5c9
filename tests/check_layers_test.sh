#!/usr/bin/env bash
# check_layers.sh on small trees of its own: each case plants includes and names the line
# the check must print (and fail with), or "" for a tree it must pass.
#   check_layers_test.sh SOURCE_DIR
set -eu
check="$1/tests/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$1/tests/planted_case.sh"

# Each case: its name, the line expected ("" for none: the check passes), then FILE:INCLUDED
# pairs (INCLUDED empty: the file includes nothing of host/).
cases=(
    "downward only||host/cli/a.cpp:host/storage/s.h host/storage/s.cpp:host/storage/s.h host/storage/s.h:"
    "an arrow back up|arrow back up: host/storage/s.h -> host/cli/a.h|host/storage/s.h:host/cli/a.h host/cli/a.h:"
    "an arrow across|arrow back up: host/filesystem/rebuild/r.h -> host/filesystem/recover/v.h|host/filesystem/rebuild/r.h:host/filesystem/recover/v.h host/filesystem/recover/v.h:"
    "a header and its source used back|a cycle:|host/cli/a.h: host/cli/a.cpp:host/cli/b.h host/cli/b.h:host/cli/a.h"
    "a cycle through three parts|a cycle:|host/pc/a.h:host/pc/b.h host/pc/b.h:host/pc/c.h host/pc/c.cpp:host/pc/a.h host/pc/c.h:"
    "a file in no room|host/other/x.h: in no known room|host/other/x.h:"
)

failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name expected plants <<<"$entry"
    tree="$work/tree"
    rm -rf "$tree"
    for plant in $plants; do
        file=${plant%%:*}
        included=${plant#*:}
        mkdir -p "$tree/$(dirname "$file")"
        : >>"$tree/$file"
        [ -n "$included" ] && echo "#include \"$included\"" >>"$tree/$file"
    done
    JudgePlanted "$name" "$expected" "$tree"
done
[ $failed -eq 0 ] && echo "check_layers.sh: ${#cases[@]} cases as expected"
exit $failed
