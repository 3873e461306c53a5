#!/bin/sh
# Sets up, builds and runs HYSGRAF on a Debian machine.
#
#   ./build.sh example   install what is missing, build, show examples/amostras.vsm
#   ./build.sh test      install what is missing, build, run the whole test suite
#
# Packages come from Debian with apt-get (through sudo when not root).
set -eu
cd "$(dirname "$0")"

build_packages="cmake make g++ pkg-config libpng-dev libsdl2-dev"
test_packages="googletest libgtest-dev libbenchmark-dev"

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
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {
    preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
}

case "${1:-}" in
example)
    install_missing $build_packages $test_packages
    build release
    ./build/release/driver/hysgraf examples/amostras
    ;;
test)
    install_missing $build_packages $test_packages
    build release
    ctest --preset release -j "$jobs"
    ;;
*)
    echo "usage: ./build.sh example | test" >&2
    exit 2
    ;;
esac
