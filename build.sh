#!/bin/sh
# Sets up, builds and runs HYSGRAF on a Debian machine.
#
#   ./build.sh example   install what is missing, build, show examples/amostras.vsm
#   ./build.sh test      install what is missing, build, run the whole test suite:
#                        the tests, the same tests under AddressSanitizer and
#                        UndefinedBehaviorSanitizer, and every fuzz target for
#                        a bounded time from its corpus
#
# Packages come from Debian with apt-get (through sudo when not root).
set -eu
cd "$(dirname "$0")"

build_packages="cmake make g++ pkg-config libpng-dev libsdl2-dev libfast-float-dev"
test_packages="googletest libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev python3 xvfb xdotool x11-apps"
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
    build asan
    ctest --preset asan -j "$jobs"
    build fuzz
    for target in reader numeric canvas run tables; do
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
*)
    echo "usage: ./build.sh example | test" >&2
    exit 2
    ;;
esac
