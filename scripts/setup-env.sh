# Shared by scripts/test and scripts/demo: installs the Debian packages the build needs, quietly and
# only when one is missing. Later parts of the system add their packages to QV_PACKAGES.
QV_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev openjdk-17-jdk-headless sqlite3 strace libxml2-utils tzdata binutils chromium-headless-shell fonts-ipafont-gothic)
# Outside readers of the spreadsheet books and their compound files (tests skip without them).
QV_PACKAGES+=(python3-olefile python3-xlrd libgsf-bin gnumeric libreoffice-calc-nogui python3)
# The syslog collector that the rsyslog test runs in the foreground (with logger of bsdutils).
QV_PACKAGES+=(rsyslog bsdutils)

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
