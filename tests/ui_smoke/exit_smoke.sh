#!/usr/bin/env bash
# Starts the real torvik on the display it is given (with_display.sh) and ends it as a user does:
# File > Exit and the window's close button, with and without unsaved changes, answering the
# question with Yes (and saving), No and Cancel. The program must end with status 0 within
# a few seconds, or keep running after Cancel.
# Usage: with_display.sh exit_smoke.sh PATH-TO-TORVIK
set -euo pipefail
torvik="$(realpath "$1")"
export PATH="$PATH:/usr/sbin:/sbin"  # mkfs.fat
work="$(mktemp -d)"
app_pid=""

cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  # TORVIK_SMOKE_SHOT=file.png keeps a picture of the screen at the failure.
  [[ -n "${TORVIK_SMOKE_SHOT:-}" ]] && import -window root "$TORVIK_SMOKE_SHOT" 2>/dev/null
  [[ -f "$work/torvik.log" ]] && sed 's/^/  torvik: /' "$work/torvik.log" >&2
  exit 1
}

# A diskette with one file in drive A:, so reading it changes the catalog.
mkfs.fat -C -n SMOKE "$work/disk.img" 1440 >/dev/null
echo "hello" >"$work/hello.txt"
MTOOLS_SKIP_CHECK=1 mcopy -i "$work/disk.img" "$work/hello.txt" ::/HELLO.TXT
export TORVIK_DRIVE_A="$work/disk.img" TORVIK_DRIVE_B="$work/no-diskette.img"

# Waits up to $2 seconds for a visible window titled exactly $1; prints its id.
window() {
  timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}

focus() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }

start() {
  # The file dialog starts in the current folder.
  (cd "$work" && exec "$torvik" >"$work/torvik.log" 2>&1) &
  app_pid=$!
  main="$(window Torvik 30)" || true
  [[ -n "$main" ]] || fail "no main window"
  focus "$main"
}

# Waits up to $2 seconds until no visible window is titled $1.
gone() {
  for _ in $(seq $(($2 * 10))); do
    [[ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]] && return 0
    sleep 0.1
  done
  return 1
}

# Opens a menu item with its mnemonics (alt+menu, item); a slow start may swallow the item key,
# so the menu is closed and asked again until the window $3 shows.
menu() {
  local shown=""
  for _ in 1 2 3; do
    focus "$main"
    xdotool key "alt+$1" && sleep 0.5 && xdotool key "$2"
    shown="$(window "$3" 10)" || true
    [[ -n "$shown" ]] && break
    xdotool key Escape Escape
  done
  echo "$shown"
}

# Edit > New Disk, A:, Cancel: one volume read, the catalog is modified.
read_disk() {
  local dialog
  dialog="$(menu e n 'Read Disk')"
  [[ -n "$dialog" ]] || fail "no Read Disk dialog"
  focus "$dialog"
  xdotool key Tab space  # Cancel has the focus; A: comes next
  sleep 0.5
  gone 'Please wait...' 20 || fail "the diskette is still being read"
  focus "$dialog"
  xdotool key Escape
  gone 'Read Disk' 5 || fail "Read Disk did not close"
}

# File > Exit, the question about unsaved changes expected or not.
menu_exit() {
  if [[ "${1:-}" == asks ]]; then
    [[ -n "$(menu f e Information)" ]] || fail "no question about unsaved changes after Exit"
  else
    for _ in 1 2 3; do
      focus "$main" && xdotool key alt+f && sleep 0.5 && xdotool key e
      for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || return 0; sleep 0.1; done
      xdotool key Escape Escape
    done
  fi
}
close_window() { focus "$main" && xdotool key alt+F4; }  # the window manager's Close

# Answers the question about unsaved changes with a key: y, n or Escape.
answer() {
  local box
  box="$(window Information 20)" || true
  [[ -n "$box" ]] || fail "no question about unsaved changes"
  for _ in 1 2 3; do
    focus "$box"
    xdotool key "$1"
    gone Information 5 && return 0
  done
  fail "the question did not take the answer $1"
}

expect_end() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "$1: torvik is still running"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "$1: torvik ended with status $status"
  echo "ok: $1"
}

expect_running() {
  sleep 1.5
  kill -0 "$app_pid" 2>/dev/null || fail "$1: torvik ended"
  [[ -n "$(window Information 1)" ]] && fail "$1: the question is still up"
  echo "ok: $1"
}

start
menu_exit
expect_end "Exit without changes"

start
close_window
expect_end "close without changes"

start
read_disk
menu_exit asks
answer Escape
expect_running "Exit with changes, Cancel"
close_window
answer n
expect_end "close with changes, No"

start
read_disk
close_window
answer Escape
expect_running "close with changes, Cancel"
menu_exit asks
answer y
save="$(window 'Save As' 30)" || true
[[ -n "$save" ]] || fail "Exit with changes, Yes: no save dialog"
focus "$save"
xdotool type --delay 30 smoke.cat
xdotool key Return
expect_end "Exit with changes, Yes and save"
[[ "$(head -c 4 "$work/smoke.cat" 2>/dev/null)" == "CaT " ]] || fail "the catalog was not saved"
