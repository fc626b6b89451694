#!/usr/bin/env bash
# Checks the board on arm64 (a 64-bit Raspberry Pi, an arm64 Debian) from an amd64 Debian machine:
# cross-builds the board and its unit tests with Debian's cross tool-chain and the `:arm64` build
# dependencies (preset `arm64`, tool-chain file cmake/aarch64-linux-gnu.cmake, into build-arm64/),
# builds the arm64 Debian package, then, in an arm64 Debian chroot under emulation (qemu-user
# through binfmt_misc), runs every unit test as arm64 code, installs the package and starts the
# installed board under Xvfb on a picture, a clip and a page, with screenshots. Needs root.
#
# Usage: scripts/check-arm64.sh [CHROOT_DIR]    (default /var/cache/tavorel-arm64)
# The chroot (of this machine's release, from the mirror its apt uses), its installed packages,
# build-arm64/ and the compiler cache are kept between runs; logs and screenshots go to
# CHROOT_DIR/check/. The first run downloads and installs a few hundred packages on the machine
# and in the chroot; the unit tests under emulation take most of the time.
#
# The cross build, not a build inside the chroot: compiling under emulation is about eight times
# slower. Measured on the 2-core development machine with the same g++ 12.2 and flags (-O2 -g),
# CPU seconds for one file, cross / emulated in the chroot: shell/mainfrm.cpp 4.0 / 36.3,
# core/inifile.cpp 4.9 / 40.1, captions/rtfreader.cpp 5.9 / 44.4. The whole cross build of the
# board and its tests took 446 s there from a cold compiler cache, which makes about an hour
# emulated, after installing the build dependencies in the chroot under emulation too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-/var/cache/tavorel-arm64}")
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
jobs=$(nproc 2>/dev/null || echo 2)

if [ "$(id -u)" -ne 0 ]; then
  echo "check-arm64: needs root (apt, binfmt_misc, debootstrap, chroot, mount)" >&2
  exit 2
fi
commit=$(git -C "$root" rev-parse HEAD)
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check-arm64: the working tree has uncommitted changes; they are built too" >&2
fi
mirror=$(bash "$root/scripts/debian-mirror.sh")
export DEBIAN_FRONTEND=noninteractive

# A previous run that was killed may have left its mounts (the source tree among them).
if mountpoint -q "$dir"; then umount -R -l "$dir"; fi
if grep -q " $dir/" /proc/mounts; then
  echo "check-arm64: something is still mounted under $dir; not touching it" >&2
  exit 2
fi

# --- this machine: the cross tool-chain, the arm64 build dependencies, qemu-user
host_packages=(
  crossbuild-essential-arm64 qemu-user-static binfmt-support debootstrap
  qt6-base-dev:arm64 qt6-base-private-dev:arm64 qt6-webengine-dev:arm64 libgl-dev:arm64
  libpulse-dev:arm64 libasound2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libxss-dev:arm64
  libwayland-dev:arm64 libjpeg62-turbo-dev:arm64 libpng-dev:arm64 libgif-dev:arm64 zlib1g-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libgstreamer1.0-dev:arm64
  libgstreamer-plugins-base1.0-0:arm64 libyuv-dev:arm64
)
# -dev packages that cannot be installed for arm64 beside the native ones (not "Multi-Arch:
# same"): downloaded and unpacked into build-arm64/arm64-dev, which the tool-chain file reads.
unpacked_dev_packages=(libgstreamer-plugins-base1.0-dev)
# What the unit tests and the board check start inside the chroot, beside the package's own
# dependencies.
chroot_packages=(
  cmake xvfb xauth x11-utils xdotool imagemagick pulseaudio pulseaudio-utils dbus
  python3 python3-pil ffmpeg fonts-dejavu-core libgif7
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-alsa
)

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
  apt-get update -q
fi
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Never at the cost of a native package: apt stops rather than remove one.
  apt-get install -y -q --no-install-recommends --no-remove "${missing[@]}"
fi
# arm64 programs run as if native (the chroot, the test programs' children, QtWebEngineProcess).
if ! mountpoint -q /proc/sys/fs/binfmt_misc; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  update-binfmts --enable qemu-aarch64
fi

# Unpacked with their .pc files pointing into the unpacked tree and their link names at the arm64
# libraries installed above; the package of the same version as those libraries.
dev_root="$root/build-arm64/arm64-dev"
mkdir -p "$dev_root/debs"
for p in "${unpacked_dev_packages[@]}"; do
  version=$(dpkg-query -W -f='${Version}' "${p/-dev/-0}:arm64" 2>/dev/null || true)
  deb_file=$(find "$dev_root/debs" -name "${p}_*_arm64.deb" | head -n1)
  if [ -z "$deb_file" ] || [ "$(dpkg-deb -f "$deb_file" Version)" != "$version" ]; then
    rm -f "$dev_root/debs/${p}_"*
    (cd "$dev_root/debs" && apt-get download "$p:arm64${version:+=$version}" 2>&1 | grep -v unsandboxed)
    deb_file=$(find "$dev_root/debs" -name "${p}_*_arm64.deb" | head -n1)
  fi
  dpkg-deb -x "$deb_file" "$dev_root"
done
sed -i "s|^prefix=/usr\$|prefix=$dev_root/usr|" "$dev_root"/usr/lib/aarch64-linux-gnu/pkgconfig/*.pc
for link in "$dev_root"/usr/lib/aarch64-linux-gnu/*.so; do
  ln -sfn "/usr/lib/aarch64-linux-gnu/$(basename "$(readlink "$link")")" "$link"
done

# The emulator the unit tests run under. qemu-user before 8.0 (Debian 12 has 7.2) cannot clone
# with CLONE_PIDFD, which Qt's QProcess uses once the kernel offers pidfds: every test that starts a
# helper program (the sound server, ffmpeg, a copy of itself) would fail for the emulator's sake.
# There qemu-user of bookworm-backports is unpacked (not installed) into CHROOT_DIR-qemu.
test_emulator=/usr/bin/qemu-aarch64-static
qemu_major=$("$test_emulator" --version | sed -nE '1s/.*version ([0-9]+)\..*/\1/p')
if [ "${qemu_major:-0}" -lt 8 ]; then
  qemu_cache="$dir-qemu"
  test_emulator="$qemu_cache/usr/bin/qemu-aarch64"
  if [ ! -x "$test_emulator" ]; then
    mkdir -p "$qemu_cache/lists/partial" "$qemu_cache/debs"
    echo "deb $mirror $suite-backports main" >"$qemu_cache/sources.list"
    apt_private=(-o "Dir::Etc::sourcelist=$qemu_cache/sources.list" -o Dir::Etc::sourceparts=-
      -o "Dir::State::lists=$qemu_cache/lists" -o APT::Architectures::=amd64)
    apt-get "${apt_private[@]}" update -q
    (cd "$qemu_cache/debs" && apt-get "${apt_private[@]}" download "qemu-user/$suite-backports")
    dpkg-deb --fsys-tarfile "$qemu_cache"/debs/qemu-user_*.deb | tar -x -C "$qemu_cache" ./usr/bin/qemu-aarch64
  fi
fi

# --- the cross build and the package
logs="$dir/check"
mkdir -p "$dir"
rm -rf "$logs"
mkdir -p "$logs"
step() { printf '== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
seconds_since() { echo $(($(date +%s) - $1)); }

step "cross build"
start=$(date +%s)
build_status=0
(
  cd "$root"
  if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  fi
  cmake --preset arm64 && cmake --build --preset arm64 -j "$jobs"
) >"$logs/build.log" 2>&1 || build_status=$?
build_seconds=$(seconds_since "$start")
deb=""
if [ "$build_status" -eq 0 ]; then
  rm -f "$root"/build-arm64/tavorel_*_arm64.deb
  (cd "$root/build-arm64" && cpack -G DEB) >"$logs/package.log" 2>&1 || build_status=$?
  deb=$(find "$root/build-arm64" -maxdepth 1 -name 'tavorel_*_arm64.deb' | head -n1)
fi
if [ "$build_status" -ne 0 ] || [ -z "$deb" ]; then
  echo "check-arm64: the cross build or the package failed; the end of its log:" >&2
  tail -n 30 "$logs/build.log" "$logs/package.log" 2>/dev/null | sed 's/^/  | /' >&2
  exit 1
fi
programs=$(find "$root/build-arm64" "$root/build-arm64/tests" -maxdepth 1 -type f -perm -u+x \
  \( -name tavorel -o -name 'test_*' \) | sort)

# --- the arm64 chroot, made once and kept
chroot_made="kept from an earlier run"
if [ ! -e "$dir/.tavorel-chroot-ready" ]; then
  step "building an arm64 Debian ($suite) chroot in $dir from $mirror"
  start=$(date +%s)
  find "$dir" -mindepth 1 -maxdepth 1 ! -name check -exec rm -rf {} +
  debootstrap --arch=arm64 --foreign --variant=minbase "$suite" "$dir" "$mirror"
  chroot "$dir" /debootstrap/debootstrap --second-stage
  # The same archives as this machine (its release's updates and security fixes), which the
  # cross build's libraries came from.
  cp /etc/apt/sources.list "$dir/etc/apt/sources.list" 2>/dev/null || : >"$dir/etc/apt/sources.list"
  mkdir -p "$dir/etc/apt/sources.list.d"
  cp /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources "$dir/etc/apt/sources.list.d/" \
    2>/dev/null || true
  touch "$dir/.tavorel-chroot-ready"
  chroot_made="made in $(seconds_since "$start") s"
fi

cleanup() {
  if mountpoint -q "$dir"; then umount -R -l "$dir" || true; fi
}
trap cleanup EXIT
mount --bind "$dir" "$dir"
mount --rbind /dev "$dir/dev"
mount --make-rslave "$dir/dev"
mount --rbind /sys "$dir/sys"
mount --make-rslave "$dir/sys"
mount -t proc proc "$dir/proc"
mount -t tmpfs tmpfs "$dir/tmp"
cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
# debootstrap writes no hosts file; an installed system has one that names localhost.
if [ ! -s "$dir/etc/hosts" ]; then
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$dir/etc/hosts"
fi
# The source tree at the same path inside, so that CTest finds the programs and data where the
# build put them; CTest starts each test through the emulator the build recorded.
mkdir -p "$dir$root"
mount --bind "$root" "$dir$root"
recorded_emulator=$(sed -n 's/^TAVOREL_QEMU_AARCH64:FILEPATH=//p' "$root/build-arm64/CMakeCache.txt")
cp "$test_emulator" "$dir${recorded_emulator:-/usr/bin/qemu-aarch64-static}"

in_chroot() {
  chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
}

step "installing the package in the chroot"
start=$(date +%s)
install_status=0
{
  in_chroot apt-get update -q &&
    in_chroot apt-get install -y -q --no-install-recommends "${chroot_packages[@]}" &&
    cp "$deb" "$dir/tmp/" &&
    in_chroot apt-get install -y -q --no-install-recommends --reinstall "/tmp/$(basename "$deb")"
} >"$logs/install.log" 2>&1 || install_status=$?
install_seconds=$(seconds_since "$start")
# Every library the programs ask for is there (ldd runs the arm64 loader, under emulation).
unresolved=$(for p in $programs; do
  in_chroot ldd "$p" 2>&1 | grep 'not found' | sed "s|^|$(basename "$p"): |" || true
done | sort -u)

step "unit tests under emulation"
start=$(date +%s)
test_status=0
in_chroot ctest --test-dir "$root/build-arm64" -L unit -j "$jobs" --timeout 600 --output-on-failure \
  >"$logs/test.log" 2>&1 || test_status=$?
test_seconds=$(seconds_since "$start")
summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/test.log" | tail -n1 || true)
if [ -n "$summary" ]; then
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$summary" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  passed=$((total - failed))
else
  passed=0
  total=0
fi

step "the installed board under Xvfb"
start=$(date +%s)
board_status=0
in_chroot python3 "$root/scripts/check-installed-board.py" /check/board >"$logs/board.log" 2>&1 ||
  board_status=$?
board_seconds=$(seconds_since "$start")
board_line=$(grep -E '^board: ' "$logs/board.log" | tail -n1 || true)

version_of() { in_chroot dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"; }
release=$(. "$dir/etc/os-release" && echo "$PRETTY_NAME")
echo
echo "=== arm64 check of commit $commit ==="
echo "Chroot:     $release, $(in_chroot dpkg --print-architecture), $chroot_made (chroot $dir," \
  "mirror $mirror)"
echo "Emulator:   $("$test_emulator" --version | head -n1) for the unit tests;" \
  "$(qemu-aarch64-static --version | head -n1) through binfmt_misc"
echo "Compiler:   $(aarch64-linux-gnu-g++ -dumpfullversion) (cross, aarch64-linux-gnu)"
echo "Qt:         $(version_of libqt6core6)   Qt WebEngine: $(version_of libqt6webenginecore6)"
echo "GStreamer:  $(version_of libgstreamer1.0-0)"
echo "Build:      cross build ${build_seconds} s, package $(basename "$deb")" \
  "($(dpkg-deb -f "$deb" Architecture))"
echo "Install:    exit $install_status after ${install_seconds} s, $(version_of tavorel) installed"
if [ "$install_status" -ne 0 ]; then tail -n 20 "$logs/install.log" | sed 's/^/  | /'; fi
if [ -n "$unresolved" ]; then echo "$unresolved" | sed 's/^/  missing library: /'; fi
echo "Unit tests: exit $test_status after ${test_seconds} s under emulation${summary:+: $summary}"
grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Not Run|Child aborted|ILLEGAL|BUS)' \
  "$logs/test.log" | sed 's/^ */  failed: /' || true
if [ -z "$summary" ]; then tail -n 20 "$logs/test.log" | sed 's/^/  | /'; fi
if grep -qE 'BrevUtilProcessList\..*\*\*\*Failed' "$logs/test.log"; then
  echo "  (the process list names a program by /proc/PID/exe, which under qemu-user is the emulator)"
fi
echo "Board:      exit $board_status after ${board_seconds} s; screenshots in $logs/board/"
grep -vE '^board: ' "$logs/board.log" | tail -n 20 | sed 's/^/  /' || true
echo "Logs:       $logs/{build,package,install,test,board}.log"
echo "arm64 unit tests: $passed of $total passed"
if [ -n "$board_line" ]; then
  echo "arm64 ${board_line}"
else
  echo "arm64 board: picture no, clip no, page no"
fi
[ "$install_status" -eq 0 ] && [ "$test_status" -eq 0 ] && [ "$board_status" -eq 0 ] &&
  [ "$total" -gt 0 ]
