# bash completion for orvant-dde and orvant-graphic                -*- shell-script -*-
# Installed under both names, so that either program loads the completion of both.

# The orvant-dde beside the program being completed when it was named by its path,
# otherwise the one on PATH.
_orvant_dde_program()
{
    local dir=${1%/*}
    if [[ $1 == */* && -x $dir/orvant-dde ]]; then
        printf '%s\n' "$dir/orvant-dde"
    else
        printf '%s\n' orvant-dde
    fi
}

# Offers the running servers, a server's topics or a topic's items that begin with the
# current word, without regard to case, as links match names.
# Usage: _orvant_offer_names PROGRAM servers | topics SERVER | items SERVER TOPIC
_orvant_offer_names()
{
    local program=$1 name lower=${cur,,}
    shift
    local -a names
    mapfile -t names < <(timeout 5 "$program" complete "$@" 2>/dev/null)
    for name in "${names[@]}"; do
        [[ ${name,,} == "$lower"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done
}

# SERVER, TOPIC and ITEM by their place among the words that name them.
_orvant_offer_link_name()
{
    local program=$1 place=$2 server=$3 topic=$4
    case $place in
        0) _orvant_offer_names "$program" servers ;;
        1) _orvant_offer_names "$program" topics "$server" ;;
        *) _orvant_offer_names "$program" items "$server" "$topic" ;;
    esac
}

_orvant_dde()
{
    local cur prev words cword split
    _init_completion -s || return

    local commands='topics items request poke advise serve demo mqtt modbus record export events historian'
    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local command=${words[1]} options=''
    case $command in
        serve) options='--info' ;;
        demo) options='--service --topic --period' ;;
        mqtt) options='--broker --client-id --user --password-file --cafile --qos --info' ;;
        modbus) options='--device --unit --period --timeout --word-order --allow-writes' ;;
        record) options='--interval --archive --historian --no-historian --limit' ;;
        export) options='--archive --historian --from --to --output' ;;
        events) options='--archive --historian --from --to --output' ;;
        historian) options='--historian' ;;
    esac

    # The value of an option of this command.
    if [[ " $options " == *" $prev "* ]]; then
        case $prev in
            --password-file | --cafile | --archive) _filedir; return ;;
            --output) _filedir csv; return ;;
            --qos) COMPREPLY=($(compgen -W '0 1' -- "$cur")); return ;;
            --word-order) COMPREPLY=($(compgen -W 'high low' -- "$cur")); return ;;
            --allow-writes | --no-historian) ;;
            *) return ;;
        esac
    fi
    $split && return

    if [[ $cur == -* && ( -n $options || $cur == -- ) ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi

    # The words before this one that are not options or their values.
    local -a args=()
    local i
    for ((i = 2; i < cword; i++)); do
        if [[ -n $options && ${words[i]} == --* ]]; then
            [[ ${words[i]} != *=* && ${words[i]} != --allow-writes && ${words[i]} != --no-historian ]] && ((i++))
            continue
        fi
        args+=("${words[i]}")
    done

    local program place=${#args[@]}
    program=$(_orvant_dde_program "${words[0]}")
    case $command in
        topics) ((place == 0)) && _orvant_offer_link_name "$program" 0 ;;
        items) ((place <= 1)) && _orvant_offer_link_name "$program" "$place" "${args[@]}" ;;
        request | poke) ((place <= 2)) && _orvant_offer_link_name "$program" "$place" "${args[@]}" ;;
        advise | record | export) _orvant_offer_link_name "$program" "$place" "${args[@]:0:2}" ;;
        modbus) ((place == 0)) && _filedir ;;
        historian) ((place == 0)) && COMPREPLY=($(compgen -W 'init' -- "$cur")) ;;
    esac
} &&
    complete -F _orvant_dde orvant-dde

_orvant_graphic()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --snapshot) _filedir png; return ;;
        --export) _filedir csv; return ;;
        --archive) _filedir; return ;;
        --after | --link-timeout | --historian) return ;;
    esac
    $split && return

    # Options come first; "--" or the first other word starts SERVER TOPIC ITEM...
    local -a args=()
    local i options_end=0
    for ((i = 1; i < cword; i++)); do
        if ((options_end)); then
            args+=("${words[i]}")
            continue
        fi
        case ${words[i]} in
            --) options_end=1 ;;
            --snapshot | --export | --after | --link-timeout | --archive | --historian) ((i++)) ;;
            -*) ;;
            *)
                options_end=1
                args+=("${words[i]}")
                ;;
        esac
    done

    if ((!options_end)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --version --snapshot --export --after --link-timeout
            --archive --no-archive --historian --no-historian --' -- "$cur"))
        return
    fi
    # A server, a topic and at most six items.
    ((${#args[@]} < 8)) || return
    local program
    program=$(_orvant_dde_program "${words[0]}")
    _orvant_offer_link_name "$program" "${#args[@]}" "${args[@]:0:2}"
} &&
    complete -F _orvant_graphic orvant-graphic

# ex: filetype=sh
