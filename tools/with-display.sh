#!/usr/bin/env bash
# Runs a program on an X display of its own: a fresh Xvfb on the first free display number, ended
# with the program. Window test programs run so side by side, each with its own screen (so a
# screenshot shows only its windows), clipboard and focus.
#   tools/with-display.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
fifo="$(mktemp -u)"
mkfifo "$fifo"
# Xvfb writes the display number it took to the descriptor once it accepts connections.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"
DISPLAY=":$display" "$@"
