#!/bin/sh
# Installs the Debian packages the build, the app and the tests need, and
# the pinned npm package of the Lucide icons into build-deps/ (not
# committed; ZELTO_DEPS_DIR points elsewhere). Only what is missing is
# installed; silent when everything is present.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES="
build-essential cmake ninja-build pkg-config git clang-format
qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-speech-dev qt6-declarative-dev
qt6-qpa-plugins qt6-wayland qt6-speech-speechd-plugin libgl-dev
qcoro-qt6-dev
libtesseract-dev libleptonica-dev tesseract-ocr
tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-jpn tesseract-ocr-kor
libcld2-dev
libsecret-1-dev
libx11-dev libxtst-dev libxcb1-dev libx11-xcb-dev
xvfb xauth dbus gnome-keyring
openbox trayer
sway xwayland wayvnc grim wl-clipboard pipewire wireplumber
xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk
fonts-noto-core fonts-noto-cjk
speech-dispatcher espeak-ng
libcpp-httplib-dev libbenchmark-dev
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
        missing="$missing $p"
    fi
done

# The icon build step needs npm; a machine may carry its own Node.js
# (which conflicts with Debian's npm), so only ask for it when absent.
if ! command -v npm >/dev/null 2>&1; then
    missing="$missing nodejs npm"
fi

if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        SUDO=""
    elif command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "deps.sh: missing packages:$missing (run as root or install sudo)" >&2
        exit 1
    fi
    echo "deps.sh: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The Lucide glyphs: the version pinned in cmake/LucideIcons.cmake, from the
# npm registry, into a folder of our own (no global install).
lucide_version=$(sed -n 's/^set(ZELTO_LUCIDE_VERSION "\(.*\)")$/\1/p' "$root/cmake/LucideIcons.cmake")
if [ -z "$lucide_version" ]; then
    echo "deps.sh: no ZELTO_LUCIDE_VERSION in cmake/LucideIcons.cmake" >&2
    exit 1
fi
deps_dir=${ZELTO_DEPS_DIR:-"$root/build-deps"}
lucide_package="$deps_dir/node_modules/lucide-static/package.json"
if ! grep -q "\"version\": *\"$lucide_version\"" "$lucide_package" 2>/dev/null; then
    echo "deps.sh: installing lucide-static $lucide_version into $deps_dir"
    mkdir -p "$deps_dir"
    npm install --prefix "$deps_dir" --no-save --no-package-lock --no-audit --no-fund \
        --loglevel=error "lucide-static@$lucide_version" >/dev/null
fi
