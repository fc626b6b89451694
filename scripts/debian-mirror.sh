#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt already uses (the first one that is not the security
# archive), or Debian's own address where apt names none. The chroot checks bootstrap from it.
set -euo pipefail
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
  2>/dev/null | grep -oE 'https?://[^ ]*/debian/?( |$)' | grep -v security | head -n1 | tr -d ' ' || true)
echo "${mirror:-http://deb.debian.org/debian}"
