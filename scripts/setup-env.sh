# Shared by scripts/test and scripts/demo: installs the Debian packages the build needs, quietly and
# only when one is missing. Later parts of the system add their packages to QV_PACKAGES.
QV_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev openjdk-17-jdk-headless sqlite3 strace libxml2-utils tzdata binutils chromium-headless-shell fonts-ipafont-gothic)
# Outside readers of the spreadsheet books and their compound files (tests skip without them).
QV_PACKAGES+=(python3-olefile python3-xlrd libgsf-bin gnumeric libreoffice-calc-nogui python3)
# The syslog collector that the rsyslog test runs in the foreground (with logger of bsdutils).
QV_PACKAGES+=(rsyslog bsdutils)
# The web-server and database roads of the guide: an nginx and a PostgreSQL cluster of the tests' own,
# driven with curl and psql (the tests skip without them).
QV_PACKAGES+=(nginx-light curl postgresql)

qv_install_missing() {
    local missing=()
    local pkg
    for pkg in "${QV_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

qv_jobs() {
    nproc 2>/dev/null || echo 2
}

# qv_build PRESET WHAT [TARGET...]: configures build/PRESET when it is new and builds the targets (all
# when none is named). While there is work, ninja shows each step under a line naming WHAT; when
# nothing is out of date it says nothing at all.
qv_build() {
    local preset=$1 what=$2
    shift 2
    local build=(cmake --build --preset "$preset" -j "$(qv_jobs)")
    [ $# -eq 0 ] || build+=(--target "$@")
    if [ ! -f "build/$preset/build.ninja" ]; then
        echo "configuring build/$preset (cmake --preset $preset)"
        cmake --preset "$preset" >/dev/null
    fi
    # The check of the globbed source folders runs every time, and a dry run always lists a new run of
    # CMake after it, so only the build itself tells whether there is work: its lines are passed on
    # from the first step that is not that check.
    "${build[@]}" 2>&1 | {
        local line said=0
        while IFS= read -r line; do
            case "$line" in
            *'Re-checking globbed directories...' | 'ninja: no work to do.') continue ;;
            esac
            if [ "$said" -eq 0 ]; then
                echo "building $what in build/$preset: $(qv_jobs) jobs, minutes the first time"
                said=1
            fi
            printf '%s\n' "$line"
        done
    }
}
