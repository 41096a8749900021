#!/bin/bash
# Runs a command inside a throwaway desktop session: a fresh HOME and XDG
# folders, an Xvfb display, a private D-Bus session bus and an unlocked
# GNOME Keyring holding only the secrets component. Everything started here
# is stopped again, also when the command fails or crashes. Exits with the
# command's exit code.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/zelto-test-env.XXXXXX")
xvfb_pid=""

cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$root/home"
export XDG_RUNTIME_DIR="$root/runtime"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE WAYLAND_DISPLAY XAUTHORITY
# The developer's own variables must not leak into tests.
unset ZELTO_API_STANDARD ZELTO_BASE_URL ZELTO_API_KEY ZELTO_APPEARANCE \
    ANTHROPIC_BASE_URL ANTHROPIC_API_KEY OPENAI_BASE_URL OPENAI_API_KEY \
    DEEPSEEK_BASE_URL DEEPSEEK_API_KEY

# Xvfb writes the display number it picked to fd 3 once it is ready.
display_file="$root/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
    if [ -s "$display_file" ]; then
        break
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "test-env.sh: Xvfb did not start:" >&2
        cat "$root/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -s "$display_file" ]; then
    echo "test-env.sh: Xvfb did not report a display" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"

# dbus-run-session stops the bus (and the keyring it spawned) when the
# command ends; the keyring's --unlock creates the "login" collection.
dbus-run-session -- sh -c '
    printf %s "zelto-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    exec "$@"
' zelto-test-env "$@"
status=$?
exit $status
