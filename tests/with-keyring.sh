#!/bin/sh
# Runs one test program inside a private D-Bus session with a gnome-keyring
# of its own (unlocked, in a throwaway HOME), so that the program meets a real
# credential store and never the one of the person running the tests.
# Usage: with-keyring.sh PROGRAM [ARGS...]
set -eu
for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "with-keyring.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

home=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/run"

export HOME="$home"
export XDG_RUNTIME_DIR="$home/run"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION \
      KDE_FULL_SESSION GNOME_KEYRING_CONTROL
export TOLVANE_TEST_KEYRING=1

# The keyring daemons end with the session bus when the program is done.
dbus-run-session -- sh -c '
    set -e
    printf %s tolvane-test | gnome-keyring-daemon --unlock >/dev/null
    gnome-keyring-daemon --start --components=secrets >/dev/null
    exec "$@"
' sh "$@"
