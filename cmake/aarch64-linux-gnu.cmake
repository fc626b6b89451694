# Cross build for arm64 (64-bit Raspberry Pi OS, arm64 Debian) on an amd64 Debian machine, with
# Debian's cross tool-chain (crossbuild-essential-arm64) and the build dependencies installed as
# `:arm64` packages beside the native ones (multiarch: /usr/lib/aarch64-linux-gnu).
#
#   cmake --preset arm64 && cmake --build --preset arm64
#
# Programs the build runs itself (the test discovery, the documentation generator) run under
# qemu-user; Qt's code generators (moc) are the native ones.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch: the target's libraries and CMake packages live in /usr/lib/aarch64-linux-gnu of this
# machine, found through CMAKE_LIBRARY_ARCHITECTURE; headers in /usr/include are shared.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config must read the arm64 .pc files only, never the native ones. A -dev package that Debian
# cannot install for two architectures at once (libgstreamer-plugins-base1.0-dev is not
# "Multi-Arch: same": its arm64 copy would remove the native one) is unpacked instead into
# TAVOREL_ARM64_DEV by scripts/check-arm64.sh; its .pc files come first.
set(arm64_pkgconfig "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# try_compile reads this file again in a project of its own, and the variable set here outlives it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVOREL_ARM64_DEV)
if(TAVOREL_ARM64_DEV)
  set(arm64_pkgconfig "${TAVOREL_ARM64_DEV}/usr/lib/aarch64-linux-gnu/pkgconfig:${arm64_pkgconfig}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${arm64_pkgconfig}")
set(ENV{PKG_CONFIG_PATH} "")

find_program(TAVOREL_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(TAVOREL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVOREL_QEMU_AARCH64})
endif()

# Qt's host tools (moc, rcc) and their CMake packages come from the native Qt.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# The Debian package is for arm64, whatever machine builds it.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
