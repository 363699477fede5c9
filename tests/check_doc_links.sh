#!/usr/bin/env bash
# Every link of the user's and developer's pages resolves: in README.md, doc/*.md and the
# man page, each Markdown link [text](target) to a file (from the page's folder) and to a
# heading there (#anchor, as GitHub makes it), and each path of the tree named in the text
# (doc/geometry.md, tools/demo.sh, host/cli/, ...) to a file or folder that exists.
#   check_doc_links.sh SOURCE_DIR
# Each line printed is a link that does not resolve; any such line fails the check.
set -eu
cd "$1"

# The anchors GitHub gives the headings of a Markdown page.
anchors() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

# The folders of the tree whose paths the pages name; what the build or a run makes
# (build/, out/) is not there to check.
TREE='(bench|doc|dos|host|src|tests|tools)'

bad=0
for page in README.md doc/*.md doc/quorvan.1; do
    [ -e "$page" ] || continue
    dir=$(dirname "$page")
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=""
        case "$link" in *"#"*) anchor=${link#*#} ;; esac
        case "$target" in http://* | https://* | mailto:*) continue ;; esac
        file=$page
        [ -n "$target" ] && file="$dir/$target"
        if [ ! -e "$file" ]; then
            echo "$page: link to $link: no such file"
            bad=1
        elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF -- "$anchor"; then
            echo "$page: link to $link: no such heading"
            bad=1
        fi
    done < <(grep -o '\]([^) ]*)' "$page" | sed 's/^](\(.*\))$/\1/')
    while IFS= read -r path; do
        path=${path%[.,:;]}
        case "$path" in *'<'* | *'*'*) continue ;; esac  # a pattern, not a path
        if [ ! -e "$path" ]; then
            echo "$page: names $path: no such file or folder"
            bad=1
        fi
    done < <(grep -oE "(^|[^A-Za-z0-9_./-])$TREE/[A-Za-z0-9_./*<>-]*" "$page" | sed 's/^[^a-z]//')
done
exit $bad
