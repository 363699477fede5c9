#!/usr/bin/env bash
# check_doc_links.sh on small trees of its own: each case writes a README.md (and a
# doc/guide.md with a heading "## Two words"), and names the line the check must print
# (and fail with), or "" for pages it must pass.
#   check_doc_links_test.sh SOURCE_DIR
set -eu
check="$1/tests/check_doc_links.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$1/tests/planted_case.sh"

# Each case: its name | the line expected | the README's text.
cases=(
    "links that resolve||See [the guide](doc/guide.md#two-words), [up](#quorvan), doc/guide.md, tools/ and https://example.org/x."
    "a file that is not there|README.md: link to doc/gone.md: no such file|See [the guide](doc/gone.md)."
    "a heading that is not there|README.md: link to doc/guide.md#three-words: no such heading|See [it](doc/guide.md#three-words)."
    "a heading of the page itself|README.md: link to #install: no such heading|See [below](#install)."
    "a path named in the text|README.md: names tools/gone.sh: no such file or folder|Run \`tools/gone.sh\`."
)

failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name expected text <<<"$entry"
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/doc" "$tree/tools"
    printf '# Quorvan\n\n%s\n' "$text" >"$tree/README.md"
    printf '# Guide\n\n## Two words\n\nBack to [the README](../README.md).\n' >"$tree/doc/guide.md"
    JudgePlanted "$name" "$expected" "$tree"
done
[ $failed -eq 0 ] && echo "check_doc_links.sh: ${#cases[@]} cases as expected"
exit $failed
