#!/usr/bin/env bash
# Runs a command on an X display of its own, with a window manager, as the program runs for its
# users: a private Xvfb (the server picks a free display number) and openbox.
# Usage: with_display.sh COMMAND [ARGS...]
set -euo pipefail
work="$(mktemp -d)"
xvfb_pid="" wm_pid=""
cleanup() {
  for pid in "$wm_pid" "$xvfb_pid"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
if [[ ! -s "$work/display" ]]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
status=0
"$@" || status=$?
exit $status
