#!/bin/sh
# Installs everything the build and the tests need (idempotent).
set -e
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq
fi
PKGS="cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
mingw-w64-i686-dev libz-mingw-w64-dev googletest wine wine64 wine32:i386 libgnutls30:i386 xvfb xauth \
msitools wixl p7zip-full zip python3 imagemagick fonts-wine python3-pyftpdlib openssl iproute2 util-linux \
osslsigncode"
missing=""
for p in $PKGS; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update -qq || true
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
