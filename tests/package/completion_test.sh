#!/bin/bash
# The bash completion of hysgraf, called the way bash calls it on Tab, in a
# directory of its own with data files, other files and directories.
#
#     completion_test.sh COMPLETION_SCRIPT HYSGRAF
#
# Exit status 77 (skipped) where bash-completion is not installed.
set -u
completion_script=$(realpath "$1")
hysgraf=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
    echo "bash-completion is not installed ($bash_completion): skipped"
    exit 77
fi
source "$bash_completion"
source "$completion_script"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir dir 'other dir'
touch -- a.vsm B.VSM c.Csv d.tsv e.TXT f.Vsm g.dat H.DAT notes.md picture.png 'with blank.vsm' -minus.vsm \
    dir/inner.VsM dir/skip.png

# The completions offered for LINE with the cursor at its end, sorted and
# joined with "|".
completions() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _hysgraf "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
}

data_files='-minus.vsm|B.VSM|H.DAT|a.vsm|c.Csv|d.tsv|dir|e.TXT|f.Vsm|g.dat|other dir|with blank.vsm'
all_files='-minus.vsm|B.VSM|H.DAT|a.vsm|c.Csv|d.tsv|dir|e.TXT|f.Vsm|g.dat|notes.md|other dir|picture.png|with blank.vsm'
# words after the program | expected completions
cases=(
    "--cs|--csv"                       # options from the program's --help
    "--ou|--output"
    "--csv --vers|--version"           # options after options
    "-o |$all_files"                   # the output file: any name
    "--output p|picture.png"
    "--output=no|notes.md"
    "--format |pdf|png|svg"            # the output kinds
    "--format=s|svg"
    "--loops |dir|other dir"           # a directory
    "--loops=o|other dir"
    "--loops=figs |$data_files"        # the value joined by "=" is one word
    "--curve|--curves"
    "--add |$all_files"                # another input: any file or directory
    "--add=n|notes.md"
    "--add notes.md --keep|--keep-going"  # options after --add and its value
    "--add x |$data_files"
    " |$data_files"                    # the data file, extension in any case
    "--csv -o x.png |$data_files"
    "di|dir"
    "dir/|dir/inner.VsM"
    "-- -|-minus.vsm"                  # no options after "--"
    "a.vsm -|-minus.vsm"               # nor after the data file
    "--help |"
)
failures=0
for case in "${cases[@]}"; do
    words=${case%%|*}
    expected=${case#*|}
    actual=$(completions "$hysgraf $words")
    if [[ $actual != "$expected" ]]; then
        echo "hysgraf ${words}<Tab>: expected \"$expected\", got \"$actual\""
        failures=$((failures + 1))
    fi
done
((failures == 0)) && echo "${#cases[@]} completions as expected"
((failures == 0))
