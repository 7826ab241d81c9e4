#!/usr/bin/env bash
# package-test.sh BUILD-DIR
# Builds the Debian package from the build tree, unpacks it into a scratch
# root and uses what it installed the way a user would: the user service's
# helper makes a home from the installed demo home, the installed server
# starts on it with the silent output, and the installed tambrix-send gets
# its hello line; the installed tambrix-check finds the demo home clean and
# tambrix-render plays a pattern of it into a file. The unit file passes
# systemd-analyze verify.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tambrix-package-test.XXXXXX")
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; exit 1; }
deb=$(ls "$scratch"/package/*.deb)
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# Dependencies: the runtime libraries, found by dpkg-shlibdeps; never -dev.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt5core5a libqt5network5 librtmidi libsndfile1 libjack libarchive; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done
grep -q -- '-dev' <<<"$depends" && fail "Depends names a -dev package"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/tambrix-server usr/bin/tambrix-send usr/bin/tambrix-check usr/bin/tambrix-render \
    usr/bin/tambrix-import usr/libexec/tambrix-prepare-home; do
    [ -x "$root/$file" ] || fail "$file is not installed as a program"
done
for file in usr/share/man/man1/tambrix-server.1.gz usr/share/man/man1/tambrix-send.1.gz \
    usr/share/man/man1/tambrix-check.1.gz usr/share/man/man1/tambrix-render.1.gz \
    usr/share/man/man1/tambrix-import.1.gz \
    usr/share/doc/tambrix/configuration.md usr/lib/systemd/user/tambrix.service \
    usr/share/tambrix/demo-home/tambrix.ini usr/share/tambrix/demo-home/drums/preset.ini \
    usr/share/tambrix/demo-home/gm-drums/preset.ini usr/share/tambrix/demo-home/drums/kit/kick.wav; do
    [ -f "$root/$file" ] || fail "$file is not installed"
done

# The first start of the service makes the home; a later one leaves it alone.
home=$scratch/user/.config/tambrix
"$root/usr/libexec/tambrix-prepare-home" "$home" >/dev/null
[ -f "$home/tambrix.ini" ] || fail "tambrix-prepare-home made no home"
cmp -s "$home/tambrix.ini" "$root/usr/share/tambrix/demo-home/tambrix.ini" || fail "the home is not the demo home"
# Port 0: the system picks a free one, and the server says which.
sed -i -e 's/^output=.*/output=nosound/' -e 's/^port=.*/port=0/' -e 's/^developer=.*/developer=false/' "$home/tambrix.ini"
cp "$home/tambrix.ini" "$scratch/settings.expected"
"$root/usr/libexec/tambrix-prepare-home" "$home" >/dev/null
cmp -s "$home/tambrix.ini" "$scratch/settings.expected" || fail "tambrix-prepare-home changed a home that was there"
[ -z "$(ls -A "$scratch/user/.config" | grep -v '^tambrix$' || true)" ] || fail "tambrix-prepare-home left files beside the home"

log=$scratch/server.log
"$root/usr/bin/tambrix-server" "$home" >"$log" 2>"$scratch/server.err" &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^\[..:..:..\] Listening on port \([0-9]*\)$/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    fail "the installed server did not listen"; cat "$log" >&2
else
    "$root/usr/bin/tambrix-send" --port "$port" hello
    for _ in $(seq 100); do
        grep -q " said 'hello'!\$" "$log" && break
        sleep 0.1
    done
    grep -q "Client from .* said 'hello'!\$" "$log" || { fail "no hello line"; cat "$log" >&2; }
    grep -q "^\[..:..:..\] Loading preset 'drums'\$" "$log" || fail "the demo preset was not loaded"
    kill -TERM "$server_pid"
    status=0
    wait "$server_pid" || status=$?
    server_pid=
    [ "$status" -eq 143 ] || fail "the server did not end by SIGTERM (status $status)"
fi

# Each tool once, as installed, on the installed demo home.
demo=$root/usr/share/tambrix/demo-home
check_out=$("$root/usr/bin/tambrix-check" --all "$demo" 2>"$scratch/check.err") || fail "tambrix-check --all on the demo home: $check_out"
[ "$check_out" = "No problems in 3 files checked" ] || fail "tambrix-check said: $check_out"
"$root/usr/bin/tambrix-render" "$demo" drums "1+3 3 2 3" "$scratch/groove.wav" >"$scratch/render.log" 2>&1 ||
    { cat "$scratch/render.log" >&2; fail "tambrix-render failed"; }
[ -s "$scratch/groove.wav" ] || fail "tambrix-render wrote no file"
"$root/usr/bin/tambrix-send" --help >/dev/null || fail "tambrix-send --help failed"
"$root/usr/bin/tambrix-import" --help >/dev/null || fail "tambrix-import --help failed"
for page in tambrix-server tambrix-send tambrix-check tambrix-render tambrix-import; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "$page.1.gz is no man page"
done
grep -q 'tambrix-check' <<<"$(dpkg-deb -f "$deb" Description)" || fail "the description names no tambrix-check"

# systemd-analyze checks that the programs and the man page named in the
# unit exist, so it reads a copy that points into the scratch root.
if command -v systemd-analyze >/dev/null; then
    sed "s|/usr/|$root/usr/|g" "$root/usr/lib/systemd/user/tambrix.service" >"$scratch/tambrix.service"
    report=$(MANPATH=$root/usr/share/man systemd-analyze verify "$scratch/tambrix.service" 2>&1) ||
        fail "systemd-analyze verify failed"
    [ -z "$report" ] || fail "systemd-analyze verify: $report"
else
    fail "systemd-analyze is missing (Debian package systemd)"
fi

[ $failed -eq 0 ] && echo "the installed server answered a hello on port $port; the unit verifies"
exit $failed
