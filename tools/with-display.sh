#!/usr/bin/env bash
# Runs a program on an X display of its own: a fresh Xvfb on the first free display number, ended
# with the program. Window test programs run so side by side, each with its own screen (so a
# screenshot shows only its windows), clipboard and focus.
#   tools/with-display.sh [--screen WxH] [--window-manager [openbox|xfwm4|twm] | --wayland] PROGRAM [ARGUMENTS...]
# --screen gives the screen's size (1600x1000 unless given); --window-manager runs a window manager
# on it (openbox unless named), as a desktop places, frames and moves windows: xfwm4 with a D-Bus
# session of its own for its settings, twm as its desktop's .twmrc has it (windows placed at random
# or where they ask, not where a click puts them). --wayland runs a Wayland session in it instead:
# weston, its output the whole screen, the program its client (GDK_BACKEND=wayland), while keys
# pressed on the X screen reach weston as a keyboard's; without weston or wl-paste the program runs
# on X with KESTRUM_NO_WAYLAND saying what is missing. The program learns what it runs on from
# KESTRUM_TEST_DISPLAY ("1366x768", "1366x768 openbox", "3840x2160 twm", "1366x768 weston").
set -euo pipefail
screen=1600x1000
manager=
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --window-manager)
      manager=openbox; shift
      case "${1:-}" in openbox|xfwm4|twm) manager="$1"; shift ;; esac ;;
    --wayland) manager=weston; shift ;;
    *) break ;;
  esac
done
fifo="$(mktemp -u)"
mkfifo "$fifo"
home=
wm=
# Xvfb writes the display number it took to the descriptor once it accepts connections.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
# The window manager runs in a process group of its own, which ends with it (xfwm4's D-Bus session
# and settings daemon too).
trap 'for p in $wm $xvfb; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done;
      rm -f "$fifo"; [ -z "$home" ] || rm -rf "$home"' EXIT
read -r display <"$fifo"
export KESTRUM_TEST_DISPLAY="$screen"
if [ "$manager" = weston ]; then
  KESTRUM_TEST_DISPLAY="$screen weston"
  if ! command -v weston >/dev/null || ! command -v wl-paste >/dev/null; then
    export KESTRUM_NO_WAYLAND="no Wayland session: weston and wl-paste are not installed (Debian's weston and wl-clipboard)"
  else
    # Its socket in a runtime folder of its own (mktemp -d makes it private, as Wayland wants it).
    home="$(mktemp -d)"
    DISPLAY=":$display" XDG_RUNTIME_DIR="$home" weston --backend=x11-backend.so --use-pixman --no-config \
      --idle-time=0 --width="${screen%x*}" --height="${screen#*x}" --socket=wayland-kestrum >"$home/weston.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
      [ -S "$home/wayland-kestrum" ] && break
      kill -0 "$wm" 2>/dev/null || { cat "$home/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
      sleep 0.1
    done
    [ -S "$home/wayland-kestrum" ] || { echo "weston did not open its socket" >&2; exit 1; }
    export XDG_RUNTIME_DIR="$home" WAYLAND_DISPLAY=wayland-kestrum GDK_BACKEND=wayland
  fi
elif [ -n "$manager" ]; then
  # The window manager keeps its settings and caches in a home of its own.
  home="$(mktemp -d)"
  # It manages the screen once it has named itself on the root window (twm, which knows no such
  # name, once it has set its colours there). One that ends before that (seen now and then on a
  # loaded machine) is started again; what it said is shown if none lasts.
  started=_NET_SUPPORTING_WM_CHECK
  case "$manager" in
    xfwm4) command=(dbus-run-session -- xfwm4 --compositor=off) ;;
    twm) command=(twm); started=_MIT_PRIORITY_COLORS
         printf 'RandomPlacement\nUsePPosition "on"\n' >"$home/.twmrc" ;;
    *) command=(openbox) ;;
  esac
  for attempt in 1 2 3; do
    DISPLAY=":$display" HOME="$home" XDG_CONFIG_HOME="$home" XDG_CACHE_HOME="$home" NO_AT_BRIDGE=1 \
      setsid "${command[@]}" >"$home/openbox.log" 2>&1 &
    wm=$!
    while ! DISPLAY=":$display" xprop -root "$started" 2>/dev/null | grep -q "^$started("; do
      kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb on :$display ended" >&2; exit 1; }
      if ! kill -0 "$wm" 2>/dev/null; then
        wait "$wm" 2>/dev/null || true
        echo "$manager ended before it managed the screen (try $attempt):" >&2
        cat "$home/openbox.log" >&2
        wm=
        break
      fi
      sleep 0.1
    done
    [ -z "$wm" ] || break
  done
  [ -n "$wm" ] || { echo "$manager did not start" >&2; exit 1; }
  KESTRUM_TEST_DISPLAY="$screen $manager"
fi
DISPLAY=":$display" "$@"
