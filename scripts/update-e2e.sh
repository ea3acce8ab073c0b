#!/usr/bin/env bash
# End-to-end check of the updater: makes a key pair and a test certificate authority, serves a
# folder over HTTPS on 127.0.0.1, builds the application with that public key and that server
# as its website (and alerts answered from the environment), installs it as build N into a
# temporary data folder, publishes build N+1 with scripts/release.sh (a release build: its alerts
# are the window's), starts build N on the offscreen platform and accepts the offer: build N must
# quit, the folder must hold build N+1, a program must run from it and say, asked through its
# own process, that it is build N+1 (the build number is compiled in), and the work folder must
# be gone. Then again with the archive tampered: the failure alert, build N still installed and
# running. The server's authority is trusted through SSL_CERT_FILE; verification is never
# turned off.
# Prints "update e2e: N -> N+1 ok, build N+1 runs; tampered refused" and exits 0. Needs the packages
# of scripts/setup.sh (scripts/test.sh installs them before it runs this).
# GLYPHWICK_E2E_BUILD names the build tree (default build/update-e2e, a release build made on
# first use). An existing tree keeps its build type and compiler launcher, so only the few files
# that carry the website, the key, the build number and the scripted alerts compile again
# (scripts/test.sh passes its sanitizer tree); its own values of those four are put back at exit,
# and release.sh turns the scripted alerts off before anything can be released from the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

N=41
NEXT=$((N + 1))
build=${GLYPHWICK_E2E_BUILD:-build/update-e2e}
work=$(mktemp -d /tmp/quor-update-e2e.XXXXXX)
server_pid= app_pid= next_pid=

fail() {
  echo "update e2e: $*" >&2
  for log in "$work"/alerts.log "$work"/app-*.log; do
    [[ -f $log ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
restore=()
cleanup() {
  for pid in $next_pid $app_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf -- "$work"
  if ((${#restore[@]})); then
    cmake -S . -B "$build" "${restore[@]}" >/dev/null || echo "update e2e: could not restore the settings of $build" >&2
  fi
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
logged() { grep -q -- "$1" "$work/alerts.log" 2>/dev/null; }
installed_build() { sed -n 's/.*"CFBundleVersion": *"\([0-9]*\)".*/\1/p' "$app/Info.json"; }
# The process whose program is the installed glyphwick (after the swap only the new one is).
# While the swap runs the folder is briefly absent: then there is no program to look for (an
# empty path would match every process whose program cannot be read, kernel threads included).
running_from_folder() {
  local program exe
  program=$(readlink -f "$app/usr/bin/glyphwick" 2>/dev/null) && [[ -n $program && -f $program ]] || return 1
  for exe in /proc/[0-9]*/exe; do
    if [[ $(readlink "$exe" 2>/dev/null) == "$program" ]]; then
      exe=${exe#/proc/}
      next_pid=${exe%/exe}
      return 0
    fi
  done
  return 1
}

# Keys, certificates, server.
key_pub=$(bash scripts/make-signing-key.sh "$work/signing.pem")
sh tests/remote/make_test_pki.sh "$work/pki"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
if [[ -f $build/CMakeCache.txt ]]; then
  build_type=$(cached CMAKE_BUILD_TYPE)
  restore=(-DQUOR_WEBSITE_HOST="$(cached QUOR_WEBSITE_HOST)" -DQUOR_UPDATE_SIGNING_KEY="$(cached QUOR_UPDATE_SIGNING_KEY)"
    -DQUOR_REMOTE_SCRIPTED_ALERTS="$(cached QUOR_REMOTE_SCRIPTED_ALERTS)"
    -DGLYPHWICK_BUILD_NUMBER="$(cached GLYPHWICK_BUILD_NUMBER)")
else
  build_type=Release
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quor-https-serve >&2
mkdir -p "$work/site"
"$build/tests/quor-https-serve" "$work/pki/server.pem" "$work/pki/server.key" "$work/site" > "$work/port" &
server_pid=$!
wait_for 20 test -s "$work/port" || fail "the HTTPS server did not start"
host=127.0.0.1:$(head -n 1 "$work/port")

# The tree's own build type overrides the release script's Release (a later -D wins).
settings=(-DQUOR_WEBSITE_HOST="$host" -DQUOR_UPDATE_SIGNING_KEY="$key_pub" -DBUILD_TESTING=ON
  -DCMAKE_BUILD_TYPE="$build_type")

# Build N, with its alerts answered from the environment, installed into a data folder of its own.
cmake -S . -B "$build" -DGLYPHWICK_BUILD_NUMBER=$N "${settings[@]}" -DQUOR_REMOTE_SCRIPTED_ALERTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target glyphwick glyphwick-cli >&2
export XDG_DATA_HOME=$work/data
GLYPHWICK_BUILD=$build bash scripts/install.sh --no-build >/dev/null
app=$XDG_DATA_HOME/quorGlyphwick.app
[[ $(installed_build) == "$N" ]] || fail "build $N was not installed"
cp -a "$app" "$work/build-$N.app"

# Build N+1 published on the website (release.sh builds it without the scripted alerts).
bash scripts/release.sh --key "$work/signing.pem" --build $NEXT --site "$work/site" --base-url "https://$host" \
  --notes "End-to-end test release." --build-dir "$build" -- "${settings[@]}" 2>/dev/null ||
  fail "release.sh could not publish build $NEXT"

# The application's surroundings: its own temporary, configuration and runtime folders, the
# test authority trusted, English texts, alerts answered "Update" and logged.
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export SSL_CERT_FILE=$work/pki/ca.pem LANGUAGE=en QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export QUOR_REMOTE_ALERT_LOG=$work/alerts.log QUOR_REMOTE_ANSWER=Update

# 1. Accepted offer: N quits, N+1 is installed and running, the work folder is gone.
"$app/AppRun" > "$work/app-$N.log" 2>&1 &
app_pid=$!
wait_for 60 logged "^start $N $app_pid" || fail "build $N did not start (or is not build $N)"
wait_for 120 logged '^quit$' || fail "build $N was not asked to quit"
logged $'^alert\tNew version of quorGlyphwick: ' || fail "no offer was shown"
wait_for 10 gone "$app_pid" || fail "build $N is still running"
app_pid=
wait_for 120 running_from_folder || fail "no program was started from the installed folder"
[[ $(installed_build) == "$NEXT" ]] || fail "the folder does not hold build $NEXT"
# The running program's own file (even were the folder changed since) says which build it is.
running=$("/proc/$next_pid/exe" --version) || fail "the running program did not answer --version"
[[ $running == *"(build $NEXT)" ]] || fail "the running program is not build $NEXT: $running"
wait_for 10 bash -c '! compgen -G "$0/quor-update-*" >/dev/null' "$TMPDIR" || fail "the work folder was left behind"
[[ ! -e $app.old ]] || fail "the old folder was left behind"
kill "$next_pid"
wait_for 10 gone "$next_pid" || fail "build $NEXT did not end"
next_pid=

# 2. Tampered archive: refused, build N stays installed and running.
rm -rf -- "$app" && cp -a "$work/build-$N.app" "$app"
: > "$work/alerts.log"
zip=$work/site/downloads/quorGlyphwick-$NEXT.zip
offset=$(($(stat -c %s "$zip") / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$zip" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$zip" bs=1 seek="$offset" conv=notrunc status=none
"$app/AppRun" > "$work/app-$N-tampered.log" 2>&1 &
app_pid=$!
wait_for 60 logged "^start $N $app_pid" || fail "build $N did not start again"
wait_for 60 logged $'^alert\tThe update could not be installed\tsignature invalide' || fail "no failure alert for the tampered archive"
sleep 1
alive "$app_pid" || fail "build $N did not keep running after the refusal"
[[ $(installed_build) == "$N" ]] || fail "the installed folder changed"
! logged '^quit$' || fail "build $N was asked to quit"
kill "$app_pid"
wait_for 10 gone "$app_pid" || true
app_pid=

echo "update e2e: $N -> $NEXT ok, build $NEXT runs; tampered refused"
