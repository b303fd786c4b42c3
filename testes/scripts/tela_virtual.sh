#!/bin/sh
# Runs a command on a virtual screen of its own (Xvfb, 1366x768, 24 bits) and ends the screen
# with it. Xvfb itself picks a free display number (-displayfd), taking its lock file atomically,
# so any number of these run at once without two ever sharing a screen (xvfb-run -a can hand
# the same number to two runs started together).
set -u
pasta=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$pasta/numero" 2>"$pasta/erros" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$pasta"' EXIT INT TERM
# The number is written once the server accepts connections.
numero=
for _ in $(seq 1 300); do
    numero=$(sed -n 1p "$pasta/numero")
    [ -n "$numero" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$numero" ]; then
    echo "A tela virtual (Xvfb) não iniciou:" >&2
    cat "$pasta/erros" >&2
    exit 1
fi
DISPLAY=":$numero" "$@"
