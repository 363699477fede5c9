#!/usr/bin/env bash
# The host's rooms include only downward: the encodings of bytes (host/bytes) under all,
# storage above them, the virtual PC and the
# finding of file systems on it, recovery and rebuild (side by side, apart) on those, the
# libtsk module on recovery's table (and the FAT's fields as find/ names them), the
# container module on storage, the program on top.
# And no two parts of host/ (a header with its source counted as one) use each other,
# directly or through others.
#   check_layers.sh SOURCE_DIR            prints each arrow back up (or across) and each cycle
#   check_layers.sh --graph SOURCE_DIR    first the rooms in order and the rooms each includes
#   check_layers.sh --units SOURCE_DIR    first every part and the parts it includes, by room
# Any arrow back up or cycle fails the check (exit 1).
set -eu
show=""
case "${1:-}" in --graph | --units) show=$1; shift ;; esac
cd "$1"

# The rooms from the bottom up, as the graph prints them.
ROOMS="host/bytes host/storage host/pc host/filesystem/find host/filesystem/recover host/filesystem/rebuild
host/tsk host/containers host/cli"

# The rooms a room may include, itself aside.
allowed() {
    case "$1" in
        host/bytes) echo "" ;;
        host/storage) echo "host/bytes" ;;
        host/pc) echo "host/bytes host/storage" ;;
        host/filesystem/find) echo "host/bytes host/storage" ;;
        host/filesystem/recover) echo "host/bytes host/storage host/filesystem/find" ;;
        host/filesystem/rebuild) echo "host/bytes host/storage host/filesystem/find" ;;
        host/tsk) echo "host/bytes host/filesystem/find host/filesystem/recover" ;;
        host/containers) echo "host/bytes host/storage" ;;
        host/cli) echo "host/bytes host/storage host/pc host/filesystem/find host/filesystem/recover host/filesystem/rebuild" ;;
        *) echo "?" ;;
    esac
}

# The room of a path: host/filesystem/<room>, host/cli (with its folders), or host/<room>.
room() {
    case "$1" in
        host/filesystem/*) echo "$1" | cut -d/ -f1-3 ;;
        *) echo "$1" | cut -d/ -f1-2 ;;
    esac
}

# Every file of host/ (tracked, or new and not ignored), and each of its includes of host/
# as "FILE TARGET".
files=$(git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.h' 2>/dev/null ||
    find host -name '*.cpp' -o -name '*.h')
includes=$(for file in $files; do
    sed -n 's/^#include "\(host\/[^"]*\)".*/\1/p' "$file" | while read -r target; do
        echo "$file $target"
    done
done)
# The same between parts: a header and its source are one part, named without the suffix.
parts=$(echo "$includes" | awk 'NF == 2 { sub(/\.[^.\/]*$/, "", $1); sub(/\.[^.\/]*$/, "", $2); if ($1 != $2) print $1, $2 }' | sort -u)

# The room of each path in awk, as room() gives it.
ROOM_AWK='function room(p, a) { split(p, a, "/"); return a[2] == "filesystem" ? a[1] "/" a[2] "/" a[3] : a[1] "/" a[2] }'
if [ "$show" = "--graph" ]; then
    for r in $ROOMS; do
        count=$(echo "$files" | awk -v r="$r" "$ROOM_AWK"' room($1) == r' | wc -l)
        if [ "$count" -eq 1 ]; then echo "$r (1 file)"; else echo "$r ($count files)"; fi
        targets=$(echo "$includes" | awk -v r="$r" "$ROOM_AWK"' NF == 2 && room($1) == r && room($2) != r { print room($2) }')
        for to in $ROOMS; do
            n=$(echo "$targets" | grep -cx "$to" || true)
            if [ "$n" -gt 1 ]; then echo "  -> $to ($n includes)"; elif [ "$n" -eq 1 ]; then echo "  -> $to (1 include)"; fi
        done
    done
    echo
elif [ "$show" = "--units" ]; then
    for r in $ROOMS; do
        echo "$r"
        echo "$parts" | awk -v r="$r" "$ROOM_AWK"' NF == 2 && room($1) == r { print "  " $1 " -> " $2 }'
    done
    echo
fi

bad=0
for file in $files; do
    from=$(room "$file")
    ok=$(allowed "$from")
    if [ "$ok" = "?" ]; then
        echo "$file: in no known room"
        bad=1
        continue
    fi
    while IFS= read -r target; do
        to=$(room "$target")
        [ "$to" = "$from" ] && continue
        case " $ok " in *" $to "*) continue ;; esac
        echo "arrow back up: $file -> $target"
        bad=1
    done < <(sed -n 's/^#include "\(host\/[^"]*\)".*/\1/p' "$file")
done

# tsort names the parts of each cycle it has to break, one a line after its notice.
cycles=$(echo "$parts" | tsort 2>&1 >/dev/null |
    sed -e 's/^tsort: -: input contains a loop:$/a cycle:/' -e 's/^tsort: /  /' || true)
if [ -n "$cycles" ]; then
    echo "parts of host/ that include each other:"
    echo "$cycles"
    bad=1
fi
if [ -n "$show" ] && [ $bad -eq 0 ]; then
    echo "no arrow back up, no cycle"
fi
exit $bad
