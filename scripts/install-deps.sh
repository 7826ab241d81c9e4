#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# but only those that dpkg does not already report as installed.
# With --fuzz it also installs what the libFuzzer targets need (`make fuzz`):
# clang, its sanitizer and libFuzzer runtimes, and llvm-symbolizer for the
# reports. With --bench it also installs scsynth, the yardstick that
# `make bench` measures the press-to-sound time beside. `make test` needs
# none of them.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev
  librtmidi-dev
  libsdl2-dev
  libsndfile1-dev
  # tambrix-import: .h2drumkit archives
  libarchive-dev
  libjack-jackd2-dev jackd2
  # Ableton Link (header-only) and the standalone asio it is built on
  ableton-link-dev libasio-dev
  # ip, for the Link tests' network namespace of their own (loopback only)
  iproute2
  libgtest-dev googletest libbenchmark-dev
  sox
  # real drum kits for the tests of tambrix-import
  hydrogen-drumkits
  # OSC, the pad page's WebSocket and their tests in
  # headless Chromium; liblo-tools brings oscsend.
  liblo-dev liblo-tools libqt5websockets5-dev
  chromium chromium-driver python3-selenium
  # make package and its test: dpkg-shlibdeps, systemd-analyze, groff for the man pages
  dpkg-dev systemd groff-base
  # the style check of the sources, and clang-tidy (with run-clang-tidy) for `make tidy`
  clang-format clang-tidy
  # the sound system's tests once more on an emulated processor without AVX2
  qemu-user
)

if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev llvm-14)
fi
if [ "${1:-}" = "--bench" ]; then
  packages+=(supercollider-server)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
# jackd2 asks about realtime priority while it installs; nobody is there to answer.
apt_line="DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "error: these packages are missing and this user can neither run apt-get nor sudo." >&2
  echo "Ask an administrator to run:" >&2
  echo "  apt-get update && $apt_line" >&2
  exit 1
fi
