#!/usr/bin/env bash
# The host's rooms include only downward: the encodings of bytes (host/bytes) under all,
# storage above them, the virtual PC and the
# finding of file systems on it, recovery and rebuild (side by side, apart) on those, the
# libtsk module on recovery's table, the program on top. Each line printed is an arrow
# back up (or across); any such arrow fails the check.
#   check_layers.sh SOURCE_DIR
set -eu
cd "$1"

# The rooms a room may include, itself aside.
allowed() {
    case "$1" in
        host/bytes) echo "" ;;
        host/storage) echo "host/bytes" ;;
        host/pc) echo "host/bytes host/storage" ;;
        host/filesystem/find) echo "host/bytes host/storage" ;;
        host/filesystem/recover) echo "host/bytes host/storage host/filesystem/find" ;;
        host/filesystem/rebuild) echo "host/bytes host/storage host/filesystem/find" ;;
        host/tsk) echo "host/bytes host/filesystem/recover" ;;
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

bad=0
while IFS= read -r file; do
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
        echo "$file -> $target"
        bad=1
    done < <(sed -n 's/^#include "\(host\/[^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'host/*.cpp' 'host/*.h' 2>/dev/null || find host -name '*.cpp' -o -name '*.h')

# No two parts of the file systems' rooms (a header with its source) use each other,
# directly or through others.
cycles=$(for file in $(git ls-files 'host/filesystem/*.h' 'host/filesystem/*.cpp'); do
    sed -n 's/^#include "\(host\/[^"]*\)".*/\1/p' "$file" | while read -r target; do
        echo "${file%.*} ${target%.*}"
    done
done | awk '$1 != $2' | sort -u | tsort 2>&1 >/dev/null | grep -v '^tsort: -: input contains a loop:$' || true)
if [ -n "$cycles" ]; then
    echo "files that include each other:"
    echo "$cycles"
    bad=1
fi
exit $bad
