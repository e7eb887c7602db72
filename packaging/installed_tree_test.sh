#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks the desktop entry
# and the AppStream data, then runs the installed pelorin-app --headless and
# the installed client on a small project from a folder outside the checkout,
# with the checkout hidden (an empty file system mounted over it in a mount
# namespace of the test's own), so that everything the programs use must come
# from the installed tree. A saved Sass file is built as the installed Dart
# Sass builds it by hand.
#   installed_tree_test.sh <build folder> <checkout>
set -euo pipefail
build="$(cd "$1" && pwd)"
checkout="$(cd "$2" && pwd)"

if [ "${PELORIN_INSTALL_TEST_HIDDEN:-}" != 1 ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/pelorin-install-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
  app_id=com.mirrowdale.Pelorin3
  desktop-file-validate "$work/prefix/share/applications/$app_id.desktop"
  appstreamcli validate --no-net --explain "$work/prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null
  for icon in scalable/apps/$app_id.svg 48x48/apps/$app_id.png 256x256/apps/$app_id.png; do
    [ -s "$work/prefix/share/icons/hicolor/$icon" ] || { echo "missing icon $icon" >&2; exit 1; }
  done
  # The projects' stock icons, each drawing the icon chooser offers.
  for drawing in "$checkout"/resources/icons/project/*.svg; do
    [ -s "$work/prefix/share/pelorin/resources/icons/project/${drawing##*/}" ] ||
      { echo "missing project icon ${drawing##*/}" >&2; exit 1; }
  done
  mkdir -p "$work/site/scss"
  printf '$main: #333;\n' >"$work/site/scss/_colors.scss"
  printf '@use "colors";\nbody { color: colors.$main; a { b: c } }\n' >"$work/site/scss/site.scss"
  export PELORIN_INSTALL_TEST_HIDDEN=1 PELORIN_INSTALL_TEST_WORK="$work"
  # The rest runs with the checkout hidden; as root a mount namespace is
  # enough, otherwise a user namespace maps this user to root in it.
  script="$work/test.sh"
  cp "${BASH_SOURCE[0]}" "$script"
  hide="mount -t tmpfs -o size=1m none \"$checkout\" && exec bash \"$script\" / /"
  if unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private bash -c "$hide"
  elif unshare --user --map-root-user --mount true 2>/dev/null; then
    unshare --user --map-root-user --mount bash -c "$hide"
  else
    echo "installed tree: no mount namespace here; the checkout stays visible" >&2
    bash "$script" / /
  fi
  exit 0
fi

work="$PELORIN_INSTALL_TEST_WORK"
prefix="$work/prefix"
mkdir -p "$work/home" "$work/data" "$work/config" "$work/elsewhere"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export PELORIN_PREVIEW_PORT=0 PELORIN_ANNOUNCEMENT_FEED=off PELORIN_UPDATE_FEED=off
export PELORIN_APP="$work/no-such-program"
unset DISPLAY WAYLAND_DISPLAY PELORIN_ENGINES PELORIN_RESOURCES
cd "$work/elsewhere"
client="$prefix/bin/pelorin"
"$client" --help >/dev/null

"$prefix/bin/pelorin-app" --headless "$work/site" >"$work/app.log" 2>&1 &
app=$!
trap 'kill -9 $app 2>/dev/null || true; wait $app 2>/dev/null || true' EXIT
fail() { echo "installed tree: $*" >&2; tail -n 40 "$work/app.log" >&2; exit 1; }
for _ in $(seq 1 600); do
  "$client" status --json >/dev/null 2>&1 && break
  kill -0 $app 2>/dev/null || fail "pelorin-app ended at start"
  sleep 0.2
done
"$client" status --json >/dev/null || fail "pelorin-app does not answer"
for _ in $(seq 1 300); do
  [ "$("$client" projects --json | jq '.result | length')" = 1 ] && break
  sleep 0.2
done
cd "$work/site"
"$client" wait --timeout 60 --json >/dev/null || fail "the project did not settle"
"$client" files set "$work/site/scss/site.scss" --action compile outputStyle=0 sourceMapStyle=0 \
  shouldRunAutoprefixer=0 cssoStyle=0 --json >/dev/null || fail "files set failed"
output="$("$client" files --json | jq -r '.result.files[] | select(.relativePath == "/scss/site.scss") | .outputPath')"
[ -n "$output" ] && [ "$output" != null ] || fail "no output path for the Sass file"
"$client" process "$work/site/scss/site.scss" --json >"$work/process.json" || fail "process failed: $(cat "$work/process.json")"
[ "$(jq '.result.errorCount' "$work/process.json")" = 0 ] || fail "the build reported errors: $(cat "$work/process.json")"

sass="$prefix/lib/pelorin/engines/dart-sass/x86"
[ "$(uname -m)" = x86_64 ] || sass="$prefix/lib/pelorin/engines/dart-sass/arm"
expected="$("$sass/dart" "$sass/sass.snapshot" --style=expanded --no-source-map "$work/site/scss/site.scss")"
[ "$(cat "$output")" = "$expected" ] || fail "the output differs from Dart Sass by hand: $(cat "$output")"
echo "installed tree: ok"
