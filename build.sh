#!/bin/sh
# Sets up, builds and runs HYSGRAF on a Debian machine.
#
#   ./build.sh example   install what is missing, build, show examples/amostras.vsm
#   ./build.sh test      install what is missing, build, run the whole test suite:
#                        the tests, the Debian package installed, used and
#                        removed again (as root only), the same tests under
#                        AddressSanitizer and UndefinedBehaviorSanitizer, and
#                        every fuzz target for a bounded time from its corpus
#   ./build.sh package   install what is missing, build, make the Debian package
#                        build/release/hysgraf_<version>_<arch>.deb and check it
#                        with lintian
#
# Packages come from Debian with apt-get (through sudo when not root).
set -eu
cd "$(dirname "$0")"

build_packages="cmake make g++ pkg-config libpng-dev libsdl2-dev libcairo2-dev libfreetype-dev fonts-dejavu-core libfast-float-dev"
package_packages="dpkg-dev file lintian"
test_packages="googletest libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev python3 xvfb xdotool x11-apps
    bash-completion man-db groff-base libxml2-dev libxml2-utils poppler-utils librsvg2-bin"
fuzz_seconds=${HYSGRAF_FUZZ_SECONDS:-60}

install_missing() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing:$missing"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q -o DPkg::Lock::Timeout=300 $missing
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {
    preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
}

# The Debian package of the release build, checked by lintian; sets $package.
make_package() {
    build release
    rm -f build/release/hysgraf_*.deb
    if ! (cd build/release && cpack -G DEB >cpack.log 2>&1); then
        cat build/release/cpack.log >&2
        exit 1
    fi
    package=$(echo build/release/hysgraf_*.deb)
    lintian --fail-on error "$package"
    echo "package: $package"
}

# The PNG signature and an IHDR of 640 x 480.
is_screen_png() {
    [ "$(od -An -tx1 -N24 "$1" | tr -d ' \n')" = 89504e470d0a1a0a0000000d4948445200000280000001e0 ]
}

# Installs the package on this machine as a lab does, draws an example with
# the installed program, finds the manual page, and removes the package
# again, leaving nothing of it in /usr. Installing needs root; a machine
# that already has hysgraf installed is left alone.
check_package() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "package check skipped: installing the package needs root (./build.sh package makes it alone)"
        return 0
    fi
    if dpkg-query -W -f='${Status}' hysgraf 2>/dev/null | grep -q "install ok installed"; then
        echo "package check skipped: hysgraf is already installed on this machine"
        return 0
    fi
    make_package
    (
        scratch=$(mktemp -d)
        trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 hysgraf >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
        apt_get="apt-get -y -q -o DPkg::Lock::Timeout=300"
        DEBIAN_FRONTEND=noninteractive $apt_get install "$PWD/$package"
        /usr/bin/hysgraf -o "$scratch/x.png" /usr/share/doc/hysgraf/examples/amostras.vsm
        is_screen_png "$scratch/x.png" || { echo "the installed hysgraf wrote no 640x480 PNG" >&2; exit 1; }
        man -w hysgraf
        DEBIAN_FRONTEND=noninteractive $apt_get remove hysgraf
        left=""
        for path in $(dpkg-deb --fsys-tarfile "$package" | tar -t | sed -n 's|^\./|/|; /[^/]$/p') \
            /usr/lib/hysgraf /usr/share/doc/hysgraf; do
            [ -e "$path" ] && left="$left $path"
        done
        if [ -n "$left" ]; then
            echo "left behind after apt-get remove:$left" >&2
            exit 1
        fi
        echo "package installed, used and removed cleanly"
    )
}

case "${1:-}" in
example)
    install_missing $build_packages $test_packages
    build release
    ./build/release/driver/hysgraf examples/amostras
    ;;
test)
    install_missing $build_packages $test_packages $package_packages
    build release
    ctest --preset release -j "$jobs"
    check_package
    build asan
    ctest --preset asan -j "$jobs"
    build fuzz
    for target in reader numeric canvas run tables measurements instruments; do
        # Each target starts from its corpus; a crash leaves crash-* in
        # build/fuzz/findings and fails the run with the reproducer named.
        corpus=build/fuzz/corpus/$target
        findings=build/fuzz/findings
        mkdir -p "$corpus" "$findings"
        case $target in
        reader | run) seeds="fuzz/corpus/reader examples" ;;
        tables) seeds="fuzz/corpus/tables examples" ;;
        *) seeds=fuzz/corpus/$target ;;
        esac
        echo "fuzz_$target: ${fuzz_seconds} s"
        ./build/fuzz/fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -rss_limit_mb=512 -max_len=8192 \
            -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$target-" "$corpus" $seeds 2>&1 |
            grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|==[0-9]+==|SUMMARY|fuzz check|artifact_prefix|Test unit written|  )' || true
        if ls "$findings/$target-"* >/dev/null 2>&1; then
            echo "fuzz_$target found a failing input: $(ls "$findings/$target-"*)" >&2
            exit 1
        fi
    done
    ;;
package)
    install_missing $build_packages $package_packages
    make_package
    ;;
*)
    echo "usage: ./build.sh example | test | package" >&2
    exit 2
    ;;
esac
