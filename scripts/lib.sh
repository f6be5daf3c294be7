# shellcheck shell=bash
# Shell code that several scripts share; they source it: source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# Nothing here runs when sourced: it only defines names.

# The title of the intro's device dialog, as the desktop scripts look for its window.
QUILL_DIALOG_TITLE="Select New Direct3D Driver"

# Prints, one a line, those of the Debian packages PKG... that are not installed.
quill_missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# Installs those of the Debian packages PKG... that are missing (through sudo when not root). Another
# apt-get or dpkg may hold the package locks: it waits for that one (up to 10 minutes) instead of failing.
quill_install() {
    local missing=() sudo="" lock=(-o DPkg::Lock::Timeout=600) try
    mapfile -t missing < <(quill_missing_packages "$@")
    [[ ${#missing[@]} -gt 0 ]] || return 0
    echo "${0##*/}: installing ${missing[*]}"
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    for try in 1 2 3 4 5 6 7 8 9 10; do
        $sudo apt-get "${lock[@]}" update -qq && break
        [[ $try == 10 ]] && { echo "${0##*/}: apt-get update kept failing" >&2; return 1; }
        echo "${0##*/}: apt-get update failed (another one running?); trying again in 30 s" >&2
        sleep 30
    done
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq "${missing[@]}" >/dev/null
}

# quill_until [--seconds N] [--while PID] COMMAND ARGS...
# Runs the command every 50 ms until it succeeds, for up to N seconds (20); gives up at once when the
# process PID has ended. Status 1 when the command never succeeded.
quill_until() {
    local seconds=20 pid="" i
    while [[ $# -gt 0 ]]; do
        case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --while) pid=$2; shift 2 ;;
        *) break ;;
        esac
    done
    for ((i = 0; i < seconds * 20; i++)); do
        "$@" && return 0
        [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null && return 1
        sleep 0.05
    done
    return 1
}

# Whether the process PID has ended (for quill_until).
quill_ended() { ! kill -0 "$1" 2>/dev/null; }
