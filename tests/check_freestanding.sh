#!/usr/bin/env bash
# Compiles every core source with the DOS build's flags and fails when the objects,
# taken together, reference a symbol outside the allow-list: the platform functions
# and the byte helpers that the DOS runtime supplies.
set -eu
src="$1/src"
out="$2"
shift 2  # the rest: the build's warning flags
mkdir -p "$out"
flags=(-m16 -march=i386 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
       -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
       -fno-stack-protector -fcf-protection=none -mpreferred-stack-boundary=2 -Os
       "$@" -I "$src")
objects=()
for f in "$src"/base/*.cpp "$src"/driver/*.cpp "$src"/disk/*.cpp "$src"/fatsearch/*.cpp "$src"/repair/*.cpp; do
    o="$out/$(basename "$(dirname "$f")")_$(basename "$f" .cpp).o"
    g++ "${flags[@]}" -c "$f" -o "$o"
    objects+=("$o")
done
defined=$(nm --defined-only "${objects[@]}" | awk 'NF==3 {print $3}' | sort -u)
undefined=$(nm -u "${objects[@]}" | awk 'NF==2 {print $2}' | sort -u)
missing=$(comm -23 <(printf '%s\n' "$undefined") <(printf '%s\n' "$defined"))
allowed='^(memcpy|memset|memcmp|_ZN8platform[0-9A-Za-z_]*)$'
bad=$(printf '%s\n' "$missing" | grep -v -E "$allowed" | grep -v '^$' || true)
if [ -n "$bad" ]; then
    echo "core references symbols outside the allow-list:"
    printf '%s\n' "$bad" | c++filt
    exit 1
fi
echo "core is freestanding: ${#objects[@]} objects, external symbols: $(printf '%s\n' "$missing" | c++filt | tr '\n' ' ')"
