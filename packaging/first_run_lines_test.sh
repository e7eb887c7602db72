#!/usr/bin/env bash
# Runs the lines a new user types as they are written, in a home of the
# test's own:
#   first_run_lines_test.sh <build folder> <checkout> run
#     starts scripts/run (headless, the preview on a free port), then types
#     the lines it prints from another folder, one shell each, as a second
#     terminal would, and fetches the page at the address it printed;
#   first_run_lines_test.sh <build folder> <checkout> install
#     runs the README's install line from a folder laid out as a checkout
#     (its scripts, its build folder) and asks the installed client for a
#     command's help; first, scripts/setup is shown a node older than the
#     build tools need and must stop, saying so, before it touches anything.
set -euo pipefail
build="$(cd "$1" && pwd)"
checkout="$(cd "$2" && pwd)"
mode="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelorin-first-run-XXXXXX")"
app=""
cleanup() {
  if [ -n "$app" ]; then
    # scripts/run execs the application: its process is the script's.
    kill "$app" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "first run: $*" >&2
  [ -f "$work/run.log" ] && tail -n 40 "$work/run.log" >&2
  exit 1
}

mkdir -p "$work/home" "$work/elsewhere"
export HOME="$work/home"
unset XDG_STATE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME DISPLAY WAYLAND_DISPLAY
unset PELORIN_ENGINES PELORIN_RESOURCES PELORIN_APP
export PELORIN_ANNOUNCEMENT_FEED=off PELORIN_UPDATE_FEED=off

if [ "$mode" = install ]; then
  # An old node first on the PATH: setup names it and the version it needs,
  # and leaves the engines' link to the machine's node as it was.
  mkdir -p "$work/old-node"
  printf '#!/bin/sh\necho v18.19.0\n' >"$work/old-node/node"
  chmod +x "$work/old-node/node"
  link_before="$(readlink "$checkout/engines/node/node" || true)"
  if PATH="$work/old-node:$PATH" "$checkout/scripts/setup" >"$work/setup.out" 2>&1; then
    fail "setup went on with node 18: $(cat "$work/setup.out")"
  fi
  grep -q "is 18.19.0, and Pelorin's build tools need node 20.19.0 or later" "$work/setup.out" ||
    fail "setup did not say why it stopped: $(cat "$work/setup.out")"
  [ "$(readlink "$checkout/engines/node/node" || true)" = "$link_before" ] || fail "setup changed engines/node/node"

  # The README's line, taken from the README, in a folder where "scripts"
  # and "build" are this checkout's and this build's.
  line="$(grep -o '^To install it[^`]*`[^`]*`' "$checkout/README.md" | sed 's/^[^`]*`//; s/`$//')"
  [[ "$line" == *"cmake --install build --prefix ~/.local"* ]] || fail "no install line in the README: $line"
  mkdir -p "$work/clone"
  ln -s "$checkout/scripts" "$work/clone/scripts"
  ln -s "$build" "$work/clone/build"
  (cd "$work/clone" && env -u PELORIN_BUILD_DIR PELORIN_BUILD_JOBS="${PELORIN_BUILD_JOBS:-2}" bash -c "$line") \
    >"$work/install.log" 2>&1 || fail "the install line failed: $(tail -n 20 "$work/install.log")"
  client="$HOME/.local/bin/pelorin"
  [ -x "$client" ] && [ -x "$HOME/.local/bin/pelorin-app" ] || fail "the install line installed no programs"
  [ "$(readlink "$HOME/.local/lib/pelorin/engines/node/node")" = /usr/bin/node ] || fail "no node link in the engines"
  (cd "$work/elsewhere" && "$client" preview --help) >"$work/help.out" || fail "the installed client has no help for preview"
  grep -q -- "--project <path>" "$work/help.out" || fail "preview's help: $(cat "$work/help.out")"
  echo "first run: the install line works as written"
  exit 0
fi

[ "$mode" = run ] || fail "no mode $mode"

# A free port for the preview, with the next one free for its refresh server.
port="$(python3 - <<'EOF'
import socket
for _ in range(100):
    with socket.socket() as a:
        a.bind(("127.0.0.1", 0))
        port = a.getsockname()[1]
        if port >= 65534:
            continue
        try:
            with socket.socket() as b:
                b.bind(("127.0.0.1", port + 1))
        except OSError:
            continue
        print(port)
        break
EOF
)"
[ -n "$port" ] || fail "no free port"

# No browser is started: a stand-in for xdg-open takes the address.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

PELORIN_BUILD_DIR="$build" PELORIN_PREVIEW_PORT="$port" "$checkout/scripts/run" --headless >"$work/run.log" 2>&1 &
app=$!
# The lines to type are those scripts/run indents, after its banner.
for _ in $(seq 1 600); do
  grep -q "Press Ctrl-C to quit." "$work/run.log" && break
  kill -0 "$app" 2>/dev/null || fail "scripts/run ended"
  sleep 0.1
done
mapfile -t lines < <(grep '^  ' "$work/run.log")
[ "${#lines[@]}" = 2 ] || fail "scripts/run printed ${#lines[@]} lines to type"
grep -q "served at http://localhost:$port/" "$work/run.log" || fail "scripts/run did not say where the preview is"

sample="$HOME/.local/state/pelorin/sample-site"
client="$build/bin/pelorin"
for _ in $(seq 1 600); do
  (cd "$work/elsewhere" && "$client" --no-launch projects --json 2>/dev/null) |
    jq -e --arg p "$sample" '.result | map(select(.path == $p)) | length == 1' >/dev/null 2>&1 && break
  kill -0 "$app" 2>/dev/null || fail "pelorin-app ended at start"
  sleep 0.2
done

# Typed in another terminal, in another folder.
for line in "${lines[@]}"; do
  (cd "$work/elsewhere" && bash -c "$line") >>"$work/lines.out" 2>&1 || fail "\"$line\" failed: $(cat "$work/lines.out")"
done
# The preview's reply (JSON, as the output is no terminal) names the
# address opened: the port scripts/run said.
opened="$(tail -n 1 "$work/lines.out" | jq -r '.result.url')"
[[ "$opened" =~ ^http://[^/]+:$port(/|$) ]] || fail "the preview opened \"$opened\": $(cat "$work/lines.out")"
page="$(curl -sf "http://localhost:$port/")" || fail "nothing at http://localhost:$port/"
[[ "$page" == *"<title>Sample site</title>"* ]] || fail "the page is not the sample's: $page"
curl -sf "http://localhost:$port/styles/main.css" >/dev/null || fail "the sample's stylesheet was not built"
echo "first run: the lines scripts/run prints work from another folder"
