#!/usr/bin/env bash
# `cmake --install` puts the shipped examples by name, the manual page and
# the bash completion where bash-completion looks, and nothing else from
# examples/. usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
expect() { [[ -f $prefix/$1 ]] || { echo "FAIL: $1 not installed"; fail=1; }; }
for f in BIG.NET EXAMPLE.NET GRID.NET LARGE.NET LOOP.NET README.md; do expect "share/doc/kalvo/examples/$f"; done
expect share/man/man1/kalvo.1
expect share/bash-completion/completions/kalvo
extra=$(cd "$prefix/share/doc/kalvo/examples" && ls | grep -vxE 'BIG.NET|EXAMPLE.NET|GRID.NET|LARGE.NET|LOOP.NET|README.md' || true)
[[ -z $extra ]] || { echo "FAIL: installed besides the examples: $extra"; fail=1; }
# Sourced by bash, the installed file completes kalvo.
registered=$(bash --norc --noprofile -c "source '$prefix/share/bash-completion/completions/kalvo' && complete -p kalvo")
[[ $registered == "complete -F _kalvo kalvo" ]] || { echo "FAIL: complete -p kalvo: $registered"; fail=1; }
# Found by bash-completion's own loader through the prefix, where it is on
# this machine.
loader=/usr/share/bash-completion/bash_completion
if [[ -f $loader ]]; then
  registered=$(XDG_DATA_DIRS="$prefix/share" bash --norc --noprofile -c \
    "source $loader; __load_completion kalvo 2>/dev/null || _completion_loader kalvo; complete -p kalvo" 2>&1 || true)
  [[ $registered == "complete -F _kalvo kalvo" ]] || { echo "FAIL: bash-completion does not find it: $registered"; fail=1; }
fi
exit $fail
