#!/usr/bin/env bash
# Installs quorGlyphwick for the current user (no root needed once the set-up's packages are
# there): builds a release and puts under ${XDG_DATA_HOME:-~/.local/share}
#   quorGlyphwick.app/        the application folder (AppRun, Info.json, usr/bin, usr/share with
#                             the text recogniser's models)
#   applications/com.quortools.glyphwick.desktop
#   icons/hicolor/scalable/apps/com.quortools.glyphwick.svg
# so that the desktop lists it and opens pictures and PDFs with it.
#   bash scripts/install.sh               build (build/release) and install
#   bash scripts/install.sh --uninstall   remove what the install put there
#   bash scripts/install.sh --no-build    install the programs already built in $GLYPHWICK_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

app_id=com.quortools.glyphwick
data=${XDG_DATA_HOME:-$HOME/.local/share}
app=$data/quorGlyphwick.app
desktop=$data/applications/$app_id.desktop
icon=$data/icons/hicolor/scalable/apps/$app_id.svg
build=${GLYPHWICK_BUILD:-build/release}

mode=install
for arg in "$@"; do
  case $arg in
    --uninstall) mode=uninstall ;;
    --no-build) mode=no-build ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install: unknown option $arg" >&2; exit 2 ;;
  esac
done

# Lets the desktop notice the change; nothing is lost when these tools are absent.
refresh_caches() {
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data/applications" 2>/dev/null || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [[ -f $data/icons/hicolor/index.theme ]]; then
    gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
  fi
}

if [[ $mode == uninstall ]]; then
  rm -rf -- "$app" "$app.new"
  rm -f -- "$desktop" "$icon"
  refresh_caches
  echo "install: removed quorGlyphwick from $data"
  exit 0
fi

if [[ $data != /* ]]; then
  echo "install: XDG_DATA_HOME must be an absolute path" >&2
  exit 2
fi
if [[ $data == *$'\n'* ]]; then
  echo "install: the data folder's name holds a line break" >&2
  exit 2
fi

if [[ $mode == install ]]; then
  if [[ $(id -u) -eq 0 ]]; then bash scripts/setup.sh >&2; else bash scripts/setup.sh >&2 || true; fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target glyphwick glyphwick-cli >&2
fi

gui=$build/Glyphwick/app/glyphwick
cli=$build/Glyphwick/cli/glyphwick-cli
for program in "$gui" "$cli" "$build/resources/Info.json"; do
  if [[ ! -f $program ]]; then
    echo "install: $program is missing (build first, or run without --no-build)" >&2
    exit 1
  fi
done

# The new folder is made beside the old one and swapped in whole.
rm -rf -- "$app.new"
mkdir -p "$app.new/usr/bin" "$app.new/usr/share/applications" "$app.new/usr/share/icons/hicolor/scalable/apps"
install -m 0755 "$gui" "$cli" "$app.new/usr/bin/"
install -m 0644 "$build/resources/Info.json" "$app.new/Info.json"
install -m 0644 resources/$app_id.svg "$app.new/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
# The recogniser's models, where the programs look beside their bin folder.
models=("$build"/share/glyphwick/tessdata/*.traineddata)
if [[ -f ${models[0]} ]]; then
  mkdir -p "$app.new/usr/share/glyphwick/tessdata"
  install -m 0644 "${models[@]}" "$app.new/usr/share/glyphwick/tessdata/"
else
  echo "install: warning: $build has no text recognition models (scripts/setup.sh fetches them);" \
    "the installed window will say that recognition is unavailable" >&2
fi
cat > "$app.new/AppRun" <<'APPRUN'
#!/bin/sh
# Starts quorGlyphwick from this application folder, wherever it was moved.
here=$(dirname "$(readlink -f "$0")")
export APPDIR="$here"
export PATH="$here/usr/bin:$PATH"
export XDG_DATA_DIRS="$here/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
# Text recognition's OpenMP threads only slow it down on small machines.
export OMP_THREAD_LIMIT=1
exec "$here/usr/bin/glyphwick" "$@"
APPRUN
chmod 0755 "$app.new/AppRun"

# The desktop file names the launcher by its full path. In Exec the path is quoted: inside the
# quotes \ " ` $ take a backslash, and the file format doubles every backslash again (so a
# backslash becomes four); % is written %%. TryExec is a plain string: only \ is doubled.
launcher=$app/AppRun
exec_path=${launcher//\\/\\\\\\\\}
exec_path=${exec_path//\"/\\\\\"}
exec_path=${exec_path//\`/\\\\\`}
exec_path=${exec_path//\$/\\\\\$}
exec_path=${exec_path//%/%%}
try_exec=${launcher//\\/\\\\}
while IFS= read -r line; do
  if [[ $line == Exec=* ]]; then
    printf 'Exec="%s" %%F\n' "$exec_path"
    printf 'TryExec=%s\n' "$try_exec"
  else
    printf '%s\n' "$line"
  fi
done < resources/$app_id.desktop > "$app.new/usr/share/applications/$app_id.desktop"

rm -rf -- "$app"
mv -- "$app.new" "$app"
mkdir -p "$(dirname "$desktop")" "$(dirname "$icon")"
install -m 0644 "$app/usr/share/applications/$app_id.desktop" "$desktop"
install -m 0644 "$app/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "$icon"
refresh_caches
echo "install: quorGlyphwick installed in $app"
