#!/usr/bin/env bash
# No tracked file holds what a merge leaves where it stopped at a conflict: a line that is
# a conflict marker (<<<<<<<, |||||||, =======, >>>>>>>). Each such line is printed.
#   check_merge_remnants.sh SOURCE_DIR
set -eu
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git ls-files -z; }
else
    list() { find . -path ./.git -prune -o -path './build*' -prune -o -type f -print0; }
fi
found=$(list | xargs -0 grep -nIE '^(<<<<<<<( |$)|\|\|\|\|\|\|\|( |$)|=======$|>>>>>>>( |$))' 2>/dev/null || true)
[ -z "$found" ] || { echo "merge remnants:"; echo "$found"; exit 1; }
echo "no merge remnants in $(list | tr -cd '\0' | wc -c) files"
