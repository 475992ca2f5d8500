#!/usr/bin/env bash
# The desktop window under Xvfb with a small window manager (openbox):
#   1. a fresh start shows a window titled "zelk", maximised, whose page
#      reached the start screen (the logo's pixels, not an exact image; the
#      time from start until it is seen is printed), and
#      Ctrl+, pressed as a real key event reaches the menu handler;
#   2. a start that reopens a session (SESSION_ID) shows the workspace, and
#      Ctrl+, opens the application settings tab in the page;
#   3. Space plays the video in the preview panel through WebKitGTK's
#      GStreamer for a few seconds, with no playback error in the log.
# Screenshots go to e2e/artifacts/window/. Usage: scripts/test-window.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
ZELK="$(realpath "$BUILD_DIR")/zelk"
[ -x "$ZELK" ] || { echo "test-window: $ZELK is missing; build first" >&2; exit 1; }
for tool in Xvfb openbox xdotool xprop import convert compare curl; do
  command -v "$tool" >/dev/null || { echo "test-window: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

ARTIFACTS="$PWD/e2e/artifacts/window"
mkdir -p "$ARTIFACTS"
WORK="$(mktemp -d -t zelk-window-XXXXXX)"
PIDS=()

cleanup() {
  local pid
  # Newest first: zelk, then the window manager, then the X server.
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    pid="${PIDS[i]}"
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "test-window: FAIL: $*" >&2
  for log in "$WORK"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# Waits up to $1 tenths of a second for the command in the remaining arguments.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

forget_pid() {
  local gone="$1" kept=()
  for pid in "${PIDS[@]}"; do [ "$pid" = "$gone" ] || kept+=("$pid"); done
  PIDS=("${kept[@]}")
}

# --- X server on a free display (Xvfb picks it and writes the number) ---
exec {display_fd}>"$WORK/display"
# -noreset: without it the server resets whenever its last client leaves, and
# a client connecting during that reset (the window manager) is refused.
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
exec {display_fd}>&-
wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$WORK/display")"
unset WAYLAND_DISPLAY
echo "test-window: Xvfb on $DISPLAY"

# xprop exits 0 whether or not the property exists: look for the window id.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_started=""
for attempt in 1 2 3; do
  openbox --sm-disable >>"$WORK/openbox.log" 2>&1 &
  wm_pid=$!
  PIDS+=("$wm_pid")
  if wait_for 100 wm_running; then wm_started=1; break; fi
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  forget_pid "$wm_pid"
  echo "test-window: openbox attempt $attempt did not take the display" >&2
done
[ -n "$wm_started" ] || fail "openbox did not start"

export XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_DATA_HOME" "$WORK/cwd"

ZELK_PID=""
ZELK_LOG=""
start_zelk() {
  ZELK_LOG="$WORK/$1.log"
  (cd "$WORK/cwd" && exec "$ZELK") >"$ZELK_LOG" 2>&1 &
  ZELK_PID=$!
  PIDS+=("$ZELK_PID")
}

stop_zelk() {
  kill -TERM "$ZELK_PID" 2>/dev/null || true
  wait "$ZELK_PID" 2>/dev/null || true
  forget_pid "$ZELK_PID"
}

# The visible top-level window titled exactly "zelk" (GTK also keeps a small
# unmapped leader window with the same name).
window_id() {
  xdotool search --onlyvisible --name '^zelk$' 2>/dev/null | head -n 1
}

is_maximised() {
  local state
  state="$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)"
  [[ "$state" == *_NET_WM_STATE_MAXIMIZED_VERT* && "$state" == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

log_has() { grep -qF "$1" "$ZELK_LOG"; }

# Counts pixels of the logo's blue on the vertical line through the window's
# centre (the start screen centres the logo and the button on it).
logo_pixels() {
  local shot="$1" x="$2" top="$3" height="$4"
  convert "$shot" -crop "1x${height}+${x}+${top}" +repage -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if (b > 170 && r < 120 && b - r > 90) n++ } END { print n + 0 }'
}

# ---- 1. A fresh start: the start screen ----
STARTED_NS="$(date +%s%N)"
start_zelk first
wait_for 300 window_id || fail "no visible window titled zelk"
WINDOW="$(window_id)"
[ "$(xdotool getwindowname "$WINDOW")" = "zelk" ] || fail "the window title is not zelk"
wait_for 150 is_maximised "$WINDOW" || fail "the window is not maximised: $(xprop -id "$WINDOW" _NET_WM_STATE)"

eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
SHOT="$ARTIFACTS/start-screen.png"
LOGO=0
# The page paints soon after it initialises; look until it has (each look
# takes a screenshot, so the time below is late by at most one look).
for _ in $(seq 100); do
  import -window root "$SHOT"
  LOGO="$(logo_pixels "$SHOT" $((X + WIDTH / 2)) "$Y" "$HEIGHT")"
  [ "$LOGO" -ge 60 ] && break
  sleep 0.1
done
DRAWN_MS=$((($(date +%s%N) - STARTED_NS) / 1000000))
[ "$LOGO" -ge 60 ] || fail "the start screen shows no logo ($LOGO blue pixels on the centre line; see $SHOT)"
echo "test-window: window $WINDOW ${WIDTH}x${HEIGHT} maximised, start screen drawn ($LOGO logo pixels)"
echo "test-window: from start to the start screen on screen: ${DRAWN_MS} ms"
wait_for 300 log_has "Application initialized successfully" || fail "the page never initialised the application"

xdotool windowactivate --sync "$WINDOW" >/dev/null 2>&1 || xdotool windowfocus --sync "$WINDOW"
xdotool key --clearmodifiers ctrl+comma
wait_for 100 log_has "Emitted application settings tab event" || fail "Ctrl+, did not reach the application menu"
[ "$(grep -cF "Emitted application settings tab event" "$ZELK_LOG")" -eq 1 ] || fail "one key press emitted more than one event"
stop_zelk
echo "test-window: Ctrl+, emitted openApplicationSettingTab"

# ---- 2. A start that reopens a session: the settings tab opens in the page ----
# The session is made by the same program in browser mode, through its bridge.
SERVE_LOG="$WORK/serve.log"
(cd "$WORK/cwd" && exec "$ZELK" --serve) >"$WORK/serve.out" 2>"$SERVE_LOG" &
SERVE_PID=$!
PIDS+=("$SERVE_PID")
wait_for 200 grep -q "serving on" "$WORK/serve.out" || fail "zelk --serve did not start"
URL="$(sed -n 's/^zelk: serving on //p' "$WORK/serve.out" | head -n 1)"
ORIGIN="${URL%%/?token=*}"
TOKEN="${URL##*token=}"
# call METHOD [ARGUMENTS-AS-A-JSON-ARRAY]
call() {
  curl -sf -X POST -H "Authorization: Bearer $TOKEN" -H 'Content-Type: application/json' -d "${2:-[]}" "$ORIGIN/api/call/$1"
}
call InitializeApplication >/dev/null || fail "InitializeApplication failed"
call OpenDemoProject '["Demo"]' >/dev/null || fail "OpenDemoProject failed"
kill -TERM "$SERVE_PID"; wait "$SERVE_PID" 2>/dev/null || true; forget_pid "$SERVE_PID"
SESSION="$(ls "$XDG_DATA_HOME/zelk/sessions")"
[ -n "$SESSION" ] || fail "no session folder was created"

export SESSION_ID="$SESSION"
start_zelk second
wait_for 300 window_id || fail "no visible window titled zelk on the second start"
WINDOW="$(window_id)"
wait_for 150 is_maximised "$WINDOW" || fail "the reopened window is not maximised"
wait_for 300 log_has "Application initialized successfully" || fail "the page never initialised the application"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
BEFORE="$ARTIFACTS/workspace.png"
AFTER="$ARTIFACTS/workspace-settings.png"
import -window root "$BEFORE"

xdotool windowactivate --sync "$WINDOW" >/dev/null 2>&1 || xdotool windowfocus --sync "$WINDOW"
xdotool key --clearmodifiers ctrl+comma
wait_for 100 log_has "Emitted application settings tab event" || fail "Ctrl+, did not reach the application menu"

# The settings tab opens beside the preview in the middle column; that part
# of the window must change.
REGION="$((WIDTH / 2))x$((HEIGHT / 3))+$((X + WIDTH / 4))+$((Y + HEIGHT / 6))"
CHANGED=0
for _ in $(seq 20); do
  sleep 0.5
  import -window root "$AFTER"
  convert "$BEFORE" -crop "$REGION" +repage "$WORK/before-region.png"
  convert "$AFTER" -crop "$REGION" +repage "$WORK/after-region.png"
  # compare prints the count of differing pixels on stderr and exits 1 when they differ.
  CHANGED="$(compare -metric AE -fuzz 10% "$WORK/before-region.png" "$WORK/after-region.png" null: 2>&1 || true)"
  CHANGED="${CHANGED%%.*}"
  [[ "$CHANGED" =~ ^[0-9]+$ ]] || CHANGED=0
  [ "$CHANGED" -ge $((WIDTH * HEIGHT / 200)) ] && break
done
[ "$CHANGED" -ge $((WIDTH * HEIGHT / 200)) ] ||
  fail "the page showed no settings tab after Ctrl+, ($CHANGED pixels changed; see $BEFORE and $AFTER)"
stop_zelk
echo "test-window: the reopened session's workspace opened the settings tab ($CHANGED pixels changed)"

# ---- 3. Space plays the video with its sound in the window ----
export ZELK_CONSOLE_LOG=1
start_zelk third
wait_for 300 window_id || fail "no visible window titled zelk on the third start"
WINDOW="$(window_id)"
wait_for 300 log_has "Application initialized successfully" || fail "the page never initialised the application"
wait_for 300 log_has "Successfully rendered frame preview" || fail "the reopened demo showed no still frame"
xdotool windowactivate --sync "$WINDOW" >/dev/null 2>&1 || xdotool windowfocus --sync "$WINDOW"
xdotool key --clearmodifiers space
wait_for 600 log_has "[Playback] playing" || fail "Space did not start playing the video"
sleep 3
import -window root "$ARTIFACTS/playing.png"
for bad in "Failed to play" "could not be played" "Failed to prepare playback"; do
  log_has "$bad" && fail "playing the video failed: $bad"
done
stop_zelk
echo "test-window: Space played the demo video in the window"
echo "test-window: passed"
