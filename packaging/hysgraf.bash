# bash completion for hysgraf                              -*- shell-script -*-
#
# The options are read from the program's own --help, so Tab offers what the
# program in hand has. -o/--output completes any file name, --format the
# output kinds, --units the usual pairs of units, --drift and --slope their
# corrections, --slope-field the usual shares, --loops a directory,
# --loops-format its three kinds, --add
# any file or directory, --forc-grid any file, --forc-drift and --first-point
# their words, --group-by the usual MagIC columns, --plot the plot kinds,
# --dpi the usual resolutions, --temperature, --temperature-ratio, --sf and
# --variforc nothing (numbers), each also
# after "=". The data file completes to the names whose extension is one the
# readers' files go by: .vsm (measurement files), .txt (MagIC tables,
# two-column curves), .csv and .tsv (spreadsheet tables), .dat (tables
# exported by instruments), .hys, .hyst, .agm and .loop (loops of the
# MicroMag), .frc (FORCs of the MicroMag), in any letter case (the program finds its file whatever the
# case), and to directories.

_hysgraf()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -o | --output | --add)
            _filedir
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'png svg pdf' -- "$cur"))
            return
            ;;
        --loops)
            _filedir -d
            return
            ;;
        --units)
            COMPREPLY=($(compgen -W 'mT,emu T,Am2 mT,Am2 Oe,emu A/m,Am2' -- "$cur"))
            return
            ;;
        --drift)
            COMPREPLY=($(compgen -W 'auto none positive upper symmetric paramagnetic paramagnetic-only' -- "$cur"))
            return
            ;;
        --slope)
            COMPREPLY=($(compgen -W 'auto none linear saturation' -- "$cur"))
            return
            ;;
        --quality)
            COMPREPLY=($(compgen -W 'good all' -- "$cur"))
            return
            ;;
        --plot)
            COMPREPLY=($(compgen -W 'day bc bcr brh shape' -- "$cur"))
            return
            ;;
        --slope-field)
            COMPREPLY=($(compgen -W '70% 80% 90%' -- "$cur"))
            return
            ;;
        --temperature-ratio)
            return
            ;;
        --loops-format)
            COMPREPLY=($(compgen -W 'svg pdf png' -- "$cur"))
            return
            ;;
        --forc-grid)
            _filedir
            return
            ;;
        --forc-drift)
            COMPREPLY=($(compgen -W 'none linear cubic' -- "$cur"))
            return
            ;;
        --first-point)
            COMPREPLY=($(compgen -W 'keep replace drop' -- "$cur"))
            return
            ;;
        --dpi)
            COMPREPLY=($(compgen -W '300 600 1200' -- "$cur"))
            return
            ;;
        --group-by)
            COMPREPLY=($(compgen -W 'site sample location' -- "$cur"))
            return
            ;;
        --names)
            COMPREPLY=($(compgen -W 'auto all none' -- "$cur"))
            return
            ;;
        --size)
            COMPREPLY=($(compgen -W '160x120 120x90 80x60' -- "$cur"))
            return
            ;;
        --title | --xrange | --yrange)
            return
            ;;
        --temperature | --sf | --variforc | -h | --help | --version)
            return
            ;;
    esac
    $split && return

    # Options come before the data file's name, and "--" ends them.
    local i options=true
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --)
                options=false
                break
                ;;
            -o | --output | --format | --loops | --add | --temperature | --units | --drift | --slope | --slope-field | --quality | --sf | --variforc | --forc-grid | --forc-drift | --first-point | --names | --title | --xrange | --yrange | --size | --group-by | --temperature-ratio | --loops-format | --dpi | --plot) ((i++)) ;;
            -*) ;;
            *)
                options=false
                break
                ;;
        esac
    done
    if $options && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        return
    fi

    _filedir
    local name
    local -a kept=()
    for name in "${COMPREPLY[@]}"; do
        case ${name,,} in
            *.vsm | *.txt | *.csv | *.tsv | *.dat | *.hys | *.hyst | *.agm | *.loop | *.frc) kept+=("$name") ;;
            *) [[ -d ${name/#\~/$HOME} ]] && kept+=("$name") ;;
        esac
    done
    COMPREPLY=("${kept[@]}")
} &&
    complete -F _hysgraf hysgraf

# ex: filetype=sh
