#!/usr/bin/env bash
# varnok-unit's manual page and the program agree: every option and adapter
# profile that `varnok-unit --help` lists has an entry in the page, and every
# option the page gives is one the program takes.
# Usage: man_page_options.sh VARNOK_UNIT MAN_PAGE
set -euo pipefail
unit="$1"
page="$2"

help_text="$("$unit" --help)"
page_text="$(sed 's/\\-/-/g' "$page")"
failed=0

# Entries of the page: option names at the start of .B/.BI/.BR lines.
page_options="$(grep -E '^\.(B|BI|BR) +-' <<<"$page_text" | grep -oE -- '(^| )--?[a-z][a-z0-9-]*' | tr -d ' ' | sort -u)"

while read -r option; do
    if ! grep -qxF -- "$option" <<<"$page_options"; then
        echo "--help lists $option, the manual page does not" >&2
        failed=1
    fi
done < <(grep -oE -- '^  +--?[a-z][a-z0-9-]*' <<<"$help_text" | tr -d ' ' | sort -u)

# The adapter profiles: the indented names under --adapter.
while read -r profile; do
    if ! grep -qxF ".B $profile" <<<"$page_text"; then
        echo "--help lists the adapter $profile, the manual page does not" >&2
        failed=1
    fi
done < <(sed -n '/--adapter NAME/,/^  --/p' <<<"$help_text" | grep -oE '^      [a-z][a-z0-9-]*' | tr -d ' ')

# Each option of the page is taken: after --help the unit only parses its
# options and exits; a wrong value is fine here, an unknown name is not.
while read -r option; do
    complaint="$("$unit" --help "$option" 1 2>&1 >/dev/null || true)"
    if grep -qF "unknown option $option" <<<"$complaint"; then
        echo "the manual page gives $option, varnok-unit does not take it" >&2
        failed=1
    fi
done <<<"$page_options"

[ "$failed" -eq 0 ] && echo "$(wc -l <<<"$page_options") options agree"
exit "$failed"
