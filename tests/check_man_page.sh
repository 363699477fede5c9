#!/usr/bin/env bash
# The man page: groff formats it without a warning, its sections come in the usual order,
# it names every option that `quorvan --help` lists and every exit code.
#   tests/check_man_page.sh SOURCE_DIR QUORVAN
set -eu
page="$1/doc/quorvan.1"
quorvan="$2"
fail() { echo "quorvan.1: $*"; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed: $warnings"
    [ -z "$warnings" ] || fail "man -l warns: $warnings"
fi

sections=$(grep '^\.SH ' "$page" | sed 's/^\.SH //; s/"//g' | tr '\n' '|')
[ "$sections" = "NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|DIAGNOSTICS|ENVIRONMENT|FILES|NOTES|SEE ALSO|EXAMPLES|" ] ||
    fail "sections out of order: $sections"

# In roff source a hyphen of an option is written \-.
source=$(sed 's/\\-/-/g' "$page")
options=$("$quorvan" --help | grep -oE '^  (-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+|-[a-zA-Z]')
[ -n "$options" ] || fail "no options read from --help"
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$source" || fail "does not describe $option"
done
exit_status=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page")
codes=(0 1 3 130 143)
for code in "${codes[@]}"; do
    grep -qE "^\.BR? (.* )?\"?$code( |\"|$)" <<<"$exit_status" || fail "EXIT STATUS lacks $code"
done
echo "quorvan.1: no warnings; $(wc -w <<<"$options") options and ${#codes[@]} exit codes described"
