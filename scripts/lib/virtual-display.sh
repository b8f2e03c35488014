# Sourced by the screenshot scripts: a virtual display of their own and one of
# our programs shown on it. Each routine sets variables that the caller's EXIT
# trap uses to end what it started.

# start_virtual_display FIRST LAST
# Starts Xvfb (1024 x 640, 24 bits) on the first free display number from
# FIRST to LAST and waits until it takes connections. Sets display (":N") and
# xvfb (its process).
start_virtual_display() {
  display=""
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
  Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
}

# screen_look
# A checksum of what the display shows now.
screen_look() {
  import -display "$display" -window root -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-32
}

# wait_until_still [BEFORE]
# Waits until the display shows something else than BEFORE (a screen_look;
# when none is given, anything) and then until it holds still: a look 0.4 s
# after one of the two before it is the same as that one (a text box's
# blinking caret goes back and forth between two looks). The program's answer
# to a click or a tick is awaited so, however busy the machine; half a minute
# at most for each.
wait_until_still() {
  local before=${1:-} now last="" earlier=""
  for _ in $(seq 300); do
    now=$(screen_look)
    [ "$now" != "$before" ] && break
    sleep 0.1
  done
  [ "$now" != "$before" ] || { echo "the screen did not change (at lines ${BASH_LINENO[*]})" >&2; exit 1; }
  for _ in $(seq 75); do
    sleep 0.4
    earlier=$last
    last=$now
    now=$(screen_look)
    [ "$now" = "$last" ] || [ "$now" = "$earlier" ] && return 0
  done
  echo "the screen did not hold still (at lines ${BASH_LINENO[*]})" >&2
  exit 1
}

# start_program_until_shown PROGRAM DATA_FOLDER
# Starts the program on the display with its data folder, and waits until its
# main window (854 x 480) shows and has faded in and painted. Sets app (its
# process).
start_program_until_shown() {
  local empty
  empty=$(screen_look)
  env -u QT_QPA_PLATFORM DISPLAY="$display" XDG_DATA_HOME="$2" "$1" >/dev/null 2>&1 &
  app=$!
  local shown=""
  for _ in $(seq 600); do
    if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q ' 854x480+'; then shown=1; break; fi
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$shown" ] || { echo "the main window did not show" >&2; exit 1; }
  wait_until_still "$empty"   # the opening fade and the first paint
}
