# Sourced by benchmarks that draw windows.
# own_xvfb [SCREEN]  starts an Xvfb of the benchmark's own on a display no
# other server holds (the server picks it and reports it through -displayfd),
# with -noreset so it keeps its state between the benchmark's windows; exports
# DISPLAY, and PROGRAMDATA in a temporary folder; ends the server and removes
# the folder when the script exits. Sets `work` to that folder.
own_xvfb() {
  local screen=${1:-1600x1200x24}
  work=$(mktemp -d)
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  own_xvfb_pid=$!
  trap 'kill "$own_xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$work/display") PROGRAMDATA=$work/ProgramData
}
