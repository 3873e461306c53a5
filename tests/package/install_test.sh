#!/bin/sh
# cmake --install into a fresh prefix, as a lab installs by hand: the whole
# layout, every module the build makes in lib/hysgraf, the installed program
# drawing an example and finding its window module from the prefix after the
# prefix has been moved, and the manual pages found and rendered without a
# warning in both languages.
#
#     install_test.sh BUILD_DIRECTORY VERSION
set -eu
build=$(realpath "$1")
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# An interrupted check removes its directory too: the shell runs the EXIT
# trap on exit, not on death by a signal.
trap 'exit 1' HUP INT TERM
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

# The PNG signature and an IHDR of 640 x 480.
is_screen_png() {
    [ "$(od -An -tx1 -N24 "$1" | tr -d ' \n')" = 89504e470d0a1a0a0000000d4948445200000280000001e0 ]
}

# What cmake --install does, without its last step, which writes the list
# of installed files into the build tree: the test writes only into its own
# directory, and a plain user may run it on a tree that root built.
sed '/^string(REPLACE ";" "\\n" CMAKE_INSTALL_MANIFEST_CONTENT/,$d' "$build/cmake_install.cmake" >"$scratch/install.cmake"
cmake -DCMAKE_INSTALL_PREFIX="$scratch/prefix" -P "$scratch/install.cmake" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log"
    exit 1
}
cd "$scratch/prefix"
for file in bin/hysgraf lib/hysgraf/hysgraf-window.so \
    share/man/man1/hysgraf.1.gz share/man/en/man1/hysgraf.1.gz share/man/pt/man1/hysgraf.1.gz \
    share/locale/en/LC_MESSAGES/hysgraf.mo share/locale/pt/LC_MESSAGES/hysgraf.mo \
    share/bash-completion/completions/hysgraf \
    share/doc/hysgraf/README.md share/doc/hysgraf/LICENSE share/doc/hysgraf/copyright \
    share/doc/hysgraf/changelog.gz share/doc/hysgraf/docs/amostras.png \
    share/doc/hysgraf/examples/amostras.vsm share/doc/hysgraf/examples/exemplo.vsm; do
    [ -f "$file" ] || fail "not installed: $file"
done
[ -x bin/hysgraf ] || fail "bin/hysgraf is not executable"
# Every module of the build, today's and any later one.
for module in $(find "$build" -name 'hysgraf-*.so' -not -path '*/_CPack_Packages/*'); do
    [ -f "lib/hysgraf/$(basename "$module")" ] || fail "module not installed in lib/hysgraf: $(basename "$module")"
done

cd "$scratch"
mv prefix moved
program=$scratch/moved/bin/hysgraf
examples=$scratch/moved/share/doc/hysgraf/examples
[ "$("$program" --version)" = "hysgraf $version" ] || fail "--version: $("$program" --version), not hysgraf $version"
"$program" -o "$scratch/x.png" "$examples/amostras.vsm" || fail "hysgraf -o failed"
is_screen_png "$scratch/x.png" || fail "hysgraf -o wrote no 640x480 PNG"

# Without a display the program still loads its window module, and says
# that there is no screen; the dynamic loader shows where it came from.
: >"$scratch/empty"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LD_DEBUG=files \
    "$program" "$examples/amostras.vsm" <"$scratch/empty" >"$scratch/window.out" 2>"$scratch/window.err" || true
grep -q "file=$scratch/moved/[^ ]*lib/hysgraf/hysgraf-window.so .*dynamically loaded" "$scratch/window.err" ||
    fail "the moved program did not load its window module from the moved prefix"
if grep -q "file=$build/" "$scratch/window.err"; then
    fail "the installed program loaded a file from the build tree: $(grep "file=$build/" "$scratch/window.err" | head -1)"
fi

# The moved program reads its English catalog from the moved prefix: the
# locale is compiled into the scratch directory, as the machine need not
# have it.
mkdir "$scratch/locales"
if localedef -i en_US -f UTF-8 "$scratch/locales/en_US.UTF-8" >"$scratch/localedef.log" 2>&1 ||
    [ -d "$scratch/locales/en_US.UTF-8/LC_MESSAGES" ]; then
    usage=$(LOCPATH=$scratch/locales LC_ALL= LC_MESSAGES= LANGUAGE= LANG=en_US.UTF-8 "$program" --help | head -n 1)
    [ "$usage" = "Usage:  hysgraf [options] data-file" ] ||
        fail "the moved program under LANG=en_US.UTF-8 did not find its English catalog: \"$usage\""
else
    echo "localedef cannot compile en_US.UTF-8 here; the moved program's catalog is not checked"
fi

for language in pt en C; do
    page=$(MANPATH=$scratch/moved/share/man man -L "$language" -w hysgraf) || page=""
    case $language in
    pt) expected=$scratch/moved/share/man/pt/man1/hysgraf.1.gz ;;
    en) expected=$scratch/moved/share/man/en/man1/hysgraf.1.gz ;;
    C) expected=$scratch/moved/share/man/man1/hysgraf.1.gz ;; # the default page: Portuguese
    esac
    [ "$page" = "$expected" ] || fail "man -L $language -w hysgraf: \"$page\", not $expected"
    # As lintian checks a page, and groff with every warning on.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$expected" 2>&1 >"$scratch/page.$language")
    [ -z "$warnings" ] || fail "man --warnings on the $language page: $warnings"
    warnings=$(gzip -dc "$expected" | groff -ww -z -man 2>&1)
    [ -z "$warnings" ] || fail "groff -ww on the $language page: $warnings"
    [ -s "$scratch/page.$language" ] || fail "the $language page renders empty"
done

[ "$failures" -eq 0 ] && echo "installed layout, program, modules and manual pages as expected"
[ "$failures" -eq 0 ]
