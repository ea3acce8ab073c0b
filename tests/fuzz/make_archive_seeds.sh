#!/usr/bin/env bash
# Writes the archive fuzz target's seeds once, by hand: small zips shaped like releases (made by
# bsdtar as scripts/release.sh makes them), with links that stay inside, nested applications,
# stored and deflated entries, and an empty archive.
#   bash tests/fuzz/make_archive_seeds.sh
set -euo pipefail
cd "$(dirname "$0")"
out=$PWD/archive_seeds
stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT
mkdir -p "$out"

app=$stage/release/quorGlyphwick.app
mkdir -p "$app/usr/bin" "$app/usr/lib"
printf '{"CFBundleIdentifier": "com.quortools.glyphwick", "CFBundleVersion": "42"}\n' > "$app/Info.json"
printf '#!/bin/sh\nexec "$(dirname "$0")/usr/bin/glyphwick" "$@"\n' > "$app/AppRun"
chmod 0755 "$app/AppRun"
printf 'program program program program\n' > "$app/usr/bin/glyphwick"
printf 'library\n' > "$app/usr/lib/libx.so.1"
ln -s libx.so.1 "$app/usr/lib/libx.so"
ln -s usr/lib "$app/lib"
ln -s ../lib/libx.so "$app/usr/bin/lib"
ln -s . "$app/here"
(cd "$stage/release" && bsdtar -c --format zip -f "$out/release.zip" quorGlyphwick.app)
(cd "$stage/release" && bsdtar -c --format zip --options zip:compression=store -f "$out/stored.zip" quorGlyphwick.app)

mkdir -p "$stage/nested/dist/Other.app/quorGlyphwick.app" "$stage/nested/dist/b.app"
printf '{"CFBundleIdentifier": "com.example.other"}\n' > "$stage/nested/dist/Other.app/Info.json"
printf '{"CFBundleIdentifier": "com.quortools.glyphwick", "CFBundleVersion": "7"}\n' > "$stage/nested/dist/b.app/Info.json"
ln -s ../b.app/Info.json "$stage/nested/dist/Other.app/info"
(cd "$stage/nested" && bsdtar -c --format zip -f "$out/nested.zip" dist)

bsdtar -c --format zip -f "$out/empty.zip" -T /dev/null
ls -l "$out"
