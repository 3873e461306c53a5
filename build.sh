#!/bin/sh
# Sets up, builds and runs HYSGRAF on a Debian machine.
#
#   ./build.sh example   install what is missing, build, show examples/amostras.vsm
#   ./build.sh test      install what is missing, build, run the whole test suite:
#                        the tests, the Debian package checked without
#                        installing it (its dependencies resolved by a
#                        simulated apt-get install, the package unpacked into
#                        a scratch directory and the program run there), the
#                        same tests under AddressSanitizer and
#                        UndefinedBehaviorSanitizer, and every fuzz target for
#                        a bounded time from its corpus
#   ./build.sh package   install what is missing, build, make the Debian package
#                        build/release/hysgraf_<version>_<arch>.deb and check it
#                        with lintian
#
# Packages come from Debian with apt-get (through sudo when not root); apart
# from those, nothing is installed on the machine, and the test suite leaves
# it as it was.
#
# HYSGRAF_JOBS           how many jobs the builds and ctest run at once
#                        (default: the number of cores)
# HYSGRAF_FUZZ_SECONDS   how long each fuzz target runs (default: 45)
set -eu
cd "$(dirname "$0")"

build_packages="cmake make g++ pkg-config libpng-dev libsdl2-dev libcairo2-dev libfreetype-dev fonts-dejavu-core libfast-float-dev libeigen3-dev libboost-math-dev gettext"
package_packages="dpkg-dev file lintian"
test_packages="googletest libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev python3 xvfb xdotool x11-apps
    bash-completion man-db groff-base libxml2-dev libxml2-utils poppler-utils librsvg2-bin locales"
fuzz_seconds=${HYSGRAF_FUZZ_SECONDS:-45}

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

jobs=${HYSGRAF_JOBS:-$(nproc 2>/dev/null || echo 2)}
case $jobs in
'' | *[!0-9]*) jobs_valid=no ;;
*) [ "$jobs" -ge 1 ] && jobs_valid=yes || jobs_valid=no ;;
esac
if [ "$jobs_valid" = no ]; then
    echo "HYSGRAF_JOBS must be a whole number of jobs, 1 or more, not \"$jobs\"" >&2
    exit 2
fi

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

# Checks the package as a lab would use it, without installing it: the
# machine it runs on is left as it was, for root as for anyone else. apt-get
# resolves its dependencies in a simulation, dpkg-deb unpacks it into a
# scratch directory, and the unpacked program draws an example there,
# loading its modules from the unpacked usr/lib/hysgraf/ by the same rule
# that finds them in /usr/lib/hysgraf/ once installed; its manual pages are
# found in the unpacked tree. Installing it stays a step of one's own (see
# the README).
check_package() {
    make_package
    (
        scratch=$(mktemp -d)
        trap 'rm -rf "$scratch"' EXIT
        # An interrupted check removes its directory too: the shell runs the EXIT
        # trap on exit, not on death by a signal.
        trap 'exit 1' HUP INT TERM
        failures=0
        fail() {
            echo "package: $*" >&2
            failures=$((failures + 1))
        }

        # A simulation installs nothing and needs no root; the package must
        # install alone or with what the archive has, and remove nothing.
        if ! LC_ALL=C apt-get install --simulate -q "$PWD/$package" >"$scratch/apt.log" 2>&1; then
            cat "$scratch/apt.log" >&2
            echo "package: apt-get cannot resolve the dependencies of $package" >&2
            exit 1
        fi
        grep -q '^Inst hysgraf ' "$scratch/apt.log" || fail "apt-get would not install hysgraf: $(cat "$scratch/apt.log")"
        removed=$(sed -n 's/^Remv \([^ ]*\).*/\1/p' "$scratch/apt.log" | tr '\n' ' ')
        [ -z "$removed" ] || fail "installing it would remove $removed"

        root=$scratch/root
        dpkg-deb -x "$package" "$root"
        program=$root/usr/bin/hysgraf
        examples=$root/usr/share/doc/hysgraf/examples
        [ -x "$program" ] || fail "no executable usr/bin/hysgraf in the package"
        for module in $(find build/release -name 'hysgraf-*.so' -not -path '*/_CPack_Packages/*'); do
            [ -f "$root/usr/lib/hysgraf/$(basename "$module")" ] ||
                fail "module not in usr/lib/hysgraf: $(basename "$module")"
        done

        # Each module is loaded from the unpacked tree, never from the build
        # tree: the PNG needs none, the PDF its module, and a window run
        # without a display loads the window module before it says so.
        LD_DEBUG=files "$program" -o "$scratch/x.png" "$examples/amostras.vsm" 2>"$scratch/png.err" ||
            fail "hysgraf -o x.png failed: $(grep -v '^ *[0-9]*:' "$scratch/png.err")"
        is_screen_png "$scratch/x.png" || fail "the unpacked hysgraf wrote no 640x480 PNG"
        LD_DEBUG=files "$program" -o "$scratch/x.pdf" "$examples/amostras.vsm" 2>"$scratch/pdf.err" ||
            fail "hysgraf -o x.pdf failed: $(grep -v '^ *[0-9]*:' "$scratch/pdf.err")"
        [ "$(head -c 5 "$scratch/x.pdf" 2>/dev/null)" = "%PDF-" ] || fail "the unpacked hysgraf wrote no PDF"
        : >"$scratch/empty"
        env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LD_DEBUG=files \
            "$program" "$examples/amostras.vsm" <"$scratch/empty" >"$scratch/window.out" 2>"$scratch/window.err" || true
        for module in pdf window; do
            grep -q "file=$root/[^ ]*lib/hysgraf/hysgraf-$module.so .*dynamically loaded" "$scratch"/*.err ||
                fail "the unpacked program did not load hysgraf-$module.so from the unpacked usr/lib/hysgraf"
        done
        if grep -q "file=$PWD/build/" "$scratch"/*.err; then
            fail "the unpacked program loaded a file from the build tree: $(grep -h "file=$PWD/build/" "$scratch"/*.err | head -1)"
        fi

        for language in en pt; do
            [ -f "$root/usr/share/locale/$language/LC_MESSAGES/hysgraf.mo" ] ||
                fail "no catalog usr/share/locale/$language/LC_MESSAGES/hysgraf.mo in the package"
        done

        for language in pt en; do
            case $language in
            pt) expected=$root/usr/share/man/pt/man1/hysgraf.1.gz ;;
            en) expected=$root/usr/share/man/en/man1/hysgraf.1.gz ;;
            esac
            page=$(MANPATH=$root/usr/share/man man -L "$language" -w hysgraf 2>&1) || true
            [ "$page" = "$expected" ] || fail "man -L $language -w hysgraf: \"$page\", not $expected"
        done

        [ "$failures" -eq 0 ] || exit 1
        echo "package checked unpacked in a scratch directory, nothing installed: $package"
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
    for target in reader numeric canvas run tables measurements magic instruments forc; do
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
    echo "usage: [HYSGRAF_JOBS=N] ./build.sh example | test | package" >&2
    exit 2
    ;;
esac
