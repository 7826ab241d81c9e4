#!/usr/bin/env bash
# check-man-page.sh PROGRAM HELP-OPTION MAN-PAGE
# The man page and the program's own help must not drift apart: every option
# of the help is described in the man page and every option the man page
# names in its synopsis, options and commands is one the program has; where
# the help lists commands, the man page has the same commands. The page must
# also format without a warning from groff.
set -euo pipefail
program=$1 help_option=$2 page=$3
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

warnings=$(groff -man -ww -z "$page" 2>&1 || true)
[ -z "$warnings" ] || fail "groff warns about $page: $warnings"

help=$("$program" "$help_option" || true)   # the server ends its help with status 1
[ -n "$help" ] || fail "$program $help_option printed nothing"
text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)

# The text of the named top-level sections of the formatted page.
sections() {
    awk -v want="$1" 'BEGIN { n = split(want, w, " "); for (i = 1; i <= n; i++) keep[w[i]] = 1 }
        /^[A-Z][A-Z ]*$/ { on = ($0 in keep); next } on' <<<"$text"
}
options() { grep -oE '(^|[][ ,|(])--?[A-Za-z][A-Za-z-]*' | sed -E 's/^[][ ,|(]//' | sort -u; }
# The first word of each entry under "Commands:" in the help.
help_commands() { awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' <<<"$help" | sort -u; }
# The first word of each entry of the COMMANDS section of the page.
page_commands() { sections COMMANDS | awk '/^       [a-z]/ { print $1 }' | sort -u; }

help_options=$(options <<<"$help")
page_options=$(sections "SYNOPSIS OPTIONS COMMANDS" | options)
for o in $help_options; do
    grep -qxF -- "$o" <<<"$page_options" || fail "$page does not describe $o of '$program $help_option'"
done
for o in $page_options; do
    grep -qxF -- "$o" <<<"$help_options" || fail "$page names $o, which '$program $help_option' does not list"
done
if [ -n "$(help_commands)" ]; then
    [ "$(help_commands)" = "$(page_commands)" ] ||
        fail "commands differ: help has [$(help_commands | xargs)], $page has [$(page_commands | xargs)]"
fi
[ $failed -eq 0 ] && echo "$page agrees with '$program $help_option' (options: $(xargs <<<"$help_options"))"
exit $failed
