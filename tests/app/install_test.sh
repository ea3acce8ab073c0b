#!/usr/bin/env bash
# scripts/install.sh into a temporary data folder (its name with a space and shell characters):
# the application folder, the desktop file (desktop-file-validate, Exec on the launcher), the
# icon; a second install replaces the first; --uninstall removes exactly what was installed.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR (the build holds glyphwick and glyphwick-cli).
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
# A build folder as the install reads it: this build's programs and bundle information, and
# stand-in recogniser models (the real ones may not be fetched where the tests run).
build_dir=$tmp/build
mkdir -p "$build_dir/Glyphwick/app" "$build_dir/Glyphwick/cli" "$build_dir/resources" \
  "$build_dir/share/glyphwick/tessdata"
cp "$2/Glyphwick/app/glyphwick" "$build_dir/Glyphwick/app/"
cp "$2/Glyphwick/cli/glyphwick-cli" "$build_dir/Glyphwick/cli/"
cp "$2/resources/Info.json" "$build_dir/resources/"
for language in eng fra; do echo "$language model" > "$build_dir/share/glyphwick/tessdata/$language.traineddata"; done
data="$tmp/my data \$HOME \`x\` 100%"
mkdir -p "$data/applications"
echo "[Desktop Entry]" > "$data/applications/other.desktop"

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then :; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

run_install() {
  XDG_DATA_HOME="$data" GLYPHWICK_BUILD="$build_dir" bash "$source_dir/scripts/install.sh" "$@" >/dev/null
}

app="$data/quorGlyphwick.app"
desktop="$data/applications/com.quortools.glyphwick.desktop"
icon="$data/icons/hicolor/scalable/apps/com.quortools.glyphwick.svg"

run_install --no-build
run_install --no-build # over an existing install
check "launcher" test -x "$app/AppRun"
check "programs" test -x "$app/usr/bin/glyphwick" -a -x "$app/usr/bin/glyphwick-cli"
check "bundle information" cmp -s "$app/Info.json" "$build_dir/resources/Info.json"
check "bundle identifier" grep -q '"CFBundleIdentifier": "com.quortools.glyphwick"' "$app/Info.json"
check "recogniser models" cmp -s "$app/usr/share/glyphwick/tessdata/fra.traineddata" \
  "$build_dir/share/glyphwick/tessdata/fra.traineddata"
check "icon" cmp -s "$icon" "$source_dir/resources/com.quortools.glyphwick.svg"
check "desktop file valid" desktop-file-validate "$desktop"
check "no folder left from the swap" test ! -e "$app.new"
# The Exec line, read back as the desktop does, names the launcher.
exec_line=$(grep '^Exec=' "$desktop")
unquoted=${exec_line#Exec=\"}
unquoted=${unquoted%\" %F}
unquoted=${unquoted//\\\\/\\}   # the file format's doubled backslashes
unquoted=$(printf '%s' "$unquoted" | sed -e 's/\\\(["`$\\]\)/\1/g' -e 's/%%/%/g')
check "Exec names the launcher ($exec_line)" test "$unquoted" = "$app/AppRun"
check "MimeType" grep -qx 'MimeType=image/png;image/jpeg;image/heic;image/heif;image/webp;application/pdf;' "$desktop"
# The launcher runs the installed program with the folder's environment.
check "launcher environment" grep -q 'OMP_THREAD_LIMIT=1' "$app/AppRun"
check "installed command line runs" "$app/usr/bin/glyphwick-cli" --help >/dev/null

run_install --uninstall
check "folder removed" test ! -e "$app"
check "desktop file removed" test ! -e "$desktop"
check "icon removed" test ! -e "$icon"
check "other files kept" test -f "$data/applications/other.desktop"

if ((failures)); then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "install test passed"
