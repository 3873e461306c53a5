#!/bin/sh
# Every text the sources mark for translation has an English translation in
# en.po, neither missing nor left empty nor fuzzy: xgettext reads the
# sources as the hysgraf_pot target does, and msgcmp compares.
#
#     catalog_test.sh SOURCE_DIR SOURCES_LIST XGETTEXT_OPTIONS...
#
# Exits 77 (skipped) without xgettext or msgcmp.
set -eu
source_dir=$1
sources=$2
shift 2
command -v xgettext >/dev/null 2>&1 && command -v msgcmp >/dev/null 2>&1 || {
    echo "xgettext or msgcmp not installed (Debian package gettext)"
    exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
cd "$source_dir"
xgettext "$@" --files-from="$sources" --output="$scratch/hysgraf.pot"
for catalog in po/*.po; do
    if ! msgcmp "$catalog" "$scratch/hysgraf.pot"; then
        echo "$catalog lacks the translation of the texts above; update it with" >&2
        echo "    msgmerge --update $catalog po/hysgraf.pot   (after the hysgraf_pot target)" >&2
        exit 1
    fi
    msgfmt --check --output-file="$scratch/catalog.mo" "$catalog"
done
echo "every marked text has its translation in $(ls po/*.po | tr '\n' ' ')"
