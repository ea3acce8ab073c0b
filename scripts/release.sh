#!/usr/bin/env bash
# Makes a release that the application's updater installs: builds build number N, stages the
# application folder as scripts/install.sh lays it out, zips it, signs the zip with the Ed25519
# private key, and writes the website's files:
#   SITE/downloads/quorGlyphwick-N.zip   the signed archive
#   SITE/status/glyphwick.json           the status document the application reads
#
#   bash scripts/release.sh --key PRIVATE.pem --build N --site SITE --base-url https://HOST \
#     [--version TEXT] [--notes TEXT] [--build-dir DIR] [-- CMAKE_ARGS...]
#
# --base-url is where SITE is published (the archive's address is BASE-URL/downloads/...).
# --version defaults to the project's version; --build-dir to build/release; CMAKE_ARGS go to
# the configuration (e.g. -DQUOR_WEBSITE_HOST=...). The key must be the private half of the key
# the build verifies with (QUOR_UPDATE_SIGNING_KEY): the script refuses a mismatch. A release
# never answers its update alerts by itself: the tree is configured with
# QUOR_REMOTE_SCRIPTED_ALERTS=OFF whatever it held, and a program that still carries the scripted
# alerts, or that does not say it is build N (`glyphwick --version`), is refused.
set -euo pipefail
cd "$(dirname "$0")/.."

key= build_number= site= base_url= version= notes= build_dir=build/release
cmake_args=()
while (($#)); do
  case $1 in
    --key) key=$2; shift 2 ;;
    --build) build_number=$2; shift 2 ;;
    --site) site=$2; shift 2 ;;
    --base-url) base_url=${2%/}; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --) shift; cmake_args=("$@"); break ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "release: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ -z $key || -z $build_number || -z $site || -z $base_url ]]; then
  echo "release: --key, --build, --site and --base-url are required (--help)" >&2
  exit 2
fi
if [[ ! $build_number =~ ^[0-9]+$ ]]; then
  echo "release: the build number must be a whole number" >&2
  exit 2
fi
if [[ $base_url != https://* ]]; then
  echo "release: the base URL must be https" >&2
  exit 2
fi

# A JSON string: backslash, quote and the usual control characters escaped; other control
# characters refused.
json_string() {
  local s=$1
  if [[ $s =~ [$'\x01'-$'\x08'$'\x0b'$'\x0c'$'\x0e'-$'\x1f'] ]]; then
    echo "release: control character in \"$s\"" >&2
    return 1
  fi
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  s=${s//$'\t'/\\t}
  printf '"%s"' "$s"
}

# The compiler cache is chosen when the tree is made; an existing tree keeps its own launcher
# (changing it would recompile everything).
launcher=()
if [[ ! -f $build_dir/CMakeCache.txt ]] && command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The last -D of a variable wins: CMAKE_ARGS cannot turn the scripted alerts back on.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLYPHWICK_BUILD_NUMBER="$build_number" \
  "${launcher[@]}" "${cmake_args[@]}" -DQUOR_REMOTE_SCRIPTED_ALERTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target glyphwick glyphwick-cli >&2

gui=$build_dir/Glyphwick/app/glyphwick
if ! grep -q '^QUOR_REMOTE_SCRIPTED_ALERTS:BOOL=OFF$' "$build_dir/CMakeCache.txt" || grep -q QUOR_REMOTE_ANSWER "$gui"; then
  echo "release: $gui answers update alerts by itself (QUOR_REMOTE_SCRIPTED_ALERTS); not released" >&2
  exit 1
fi
if [[ $("$gui" --version) != *"(build $build_number)" ]]; then
  echo "release: $gui does not say it is build $build_number: $("$gui" --version)" >&2
  exit 1
fi

public_key=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0)
built_key=$(sed -n 's/^QUOR_UPDATE_SIGNING_KEY:STRING=//p' "$build_dir/CMakeCache.txt")
if [[ $public_key != "$built_key" ]]; then
  echo "release: $key is not the key this build verifies with ($built_key)" >&2
  exit 1
fi
if [[ -z $version ]]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
fi

stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT
XDG_DATA_HOME=$stage GLYPHWICK_BUILD=$build_dir bash scripts/install.sh --no-build >/dev/null

mkdir -p "$site/downloads" "$site/status"
zip_name=quorGlyphwick-$build_number.zip
zip=$site/downloads/$zip_name
rm -f -- "$zip"
(cd "$stage" && bsdtar -c --format zip -f - quorGlyphwick.app) > "$zip"
signature=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$zip" | base64 -w0)

status=$site/status/glyphwick.json
{
  printf '{\n'
  latest=${build_number#"${build_number%%[!0]*}"}
  printf '  "latest_build": %s,\n' "${latest:-0}"
  printf '  "latest_version": %s,\n' "$(json_string "$version")"
  printf '  "notes": %s,\n' "$(json_string "$notes")"
  printf '  "download_url": %s,\n' "$(json_string "$base_url/downloads/$zip_name")"
  printf '  "signature": %s\n' "$(json_string "$signature")"
  printf '}\n'
} > "$status.new"
mv -- "$status.new" "$status"
echo "release: build $build_number in $zip, status in $status" >&2
