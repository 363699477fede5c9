#!/usr/bin/env bash
# cmake --install into a fresh prefix: quorvan in bin (and it runs), the module that
# --recover loads in <libdir>/quorvan (and the installed program finds it), QUORVAN.COM in
# share/quorvan as built, the man page where man finds it, the README, the guide's pages and
# the sample disk's map in share/doc/quorvan with the copyright file and the compressed changelog that Debian
# policy asks of a package.
#   tests/check_install.sh BUILD_DIR
set -eu
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
module="$libdir/quorvan/quorvan-tsk.so"
for file in bin/quorvan "$module" share/quorvan/QUORVAN.COM share/man/man1/quorvan.1 share/doc/quorvan/README.md \
            share/doc/quorvan/how-it-works.md share/doc/quorvan/json-format.md share/doc/quorvan/journal-format.md \
            share/doc/quorvan/sample-disk-map.svg share/doc/quorvan/copyright share/doc/quorvan/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "$file is missing"
done
[ -x "$prefix/bin/quorvan" ] || fail "bin/quorvan is not executable"
version=$("$prefix/bin/quorvan" --version)
[ "$version" = "quorvan 1.22" ] || fail "bin/quorvan --version says '$version'"
truncate -s 1M "$prefix/disk.img"
loaded=$(LD_DEBUG=libs "$prefix/bin/quorvan" --recover "$prefix/out" --disk "$prefix/disk.img" 1 2>&1 >/dev/null)
case "$loaded" in
    *"calling init: $prefix/bin/../$module"*) ;;
    *) fail "bin/quorvan --recover did not load $module: $(echo "$loaded" | grep -v '^ *[0-9]*:' | head -n 1)" ;;
esac
rm -rf "$prefix/disk.img" "$prefix/out"
cmp -s "$prefix/share/quorvan/QUORVAN.COM" "$build/dos/QUORVAN.COM" || fail "QUORVAN.COM differs from the build's"
entry=$(gzip -dc "$prefix/share/doc/quorvan/changelog.gz" | head -n 1)
[ "$entry" = "quorvan (${version#quorvan }) unstable; urgency=medium" ] || fail "the changelog opens with '$entry'"
grep -q '^Copyright: ' "$prefix/share/doc/quorvan/copyright" || fail "the copyright file names no holder"
if command -v man >/dev/null; then
    found=$(MANPATH="$prefix/share/man" man -w quorvan)
    [ "$found" = "$prefix/share/man/man1/quorvan.1" ] || fail "man -w quorvan gives '$found'"
    MANPATH="$prefix/share/man" MANWIDTH=80 man quorvan 2>/dev/null | grep -q '^NAME' || fail "man quorvan shows no page"
fi
echo "install: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
