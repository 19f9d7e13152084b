# What the completions and --help say, asked of the shells and the programs themselves; sourced
# by the tests of the completions and of the options' agreement. Each function prints one word
# a line.

# The long and short options that PROGRAM --help shows, each with " value" when it takes one
# and " optional" when it may take one ([RUNS]).
help_options() {
  "$1" --help | sed -nE 's/^ {1,4}((-[a-zA-Z], ?)?--[a-z0-9-]+)(\{[^}]*\})?( ([^ ]+))?( .*)?$/\1\4/p' |
    while read -r names value; do
      for name in ${names//,/ }; do
        echo "$name$(value_kind "$value")"
      done
    done
}

# " value", " optional" or nothing, for the value an option shows.
value_kind() {
  case $1 in
    '') ;;
    '['*) echo " optional" ;;
    *) echo " value" ;;
  esac
}

# The option names only.
option_names() { cut -d' ' -f1 | sort; }

# What bash completes for the words of a command line, the last being the word under the
# cursor, with the completion script SCRIPT loaded as bash-completion would load it.
bash_complete() {
  local script=$1
  shift
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    function=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    [[ -n $function ]] || { echo "no completion for $1" >&2; exit 1; }
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$script" "$@"
}

# What fish completes for LINE, with SCRIPT loaded.
fish_complete() {
  fish --no-config -c 'source $argv[1]; or exit 1; complete -C $argv[2]' "$1" "$2" | cut -f1
}

# What zsh shows after Tab at the end of LINE, with the completion functions of FOLDER in its
# fpath, in a tmux pane of its own: the pane's text from the command line on.
zsh_complete() {
  local folder=$1 line=$2 socket=zsh-complete-$$ home
  home=$(mktemp -d)
  tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 60 \
    "env -i HOME='$home' TERM=xterm-256color PATH=/usr/bin:/bin zsh -f"
  tmux -L "$socket" send-keys "fpath=('$folder' \$fpath); autoload -Uz compinit; compinit -u -D; PS1='ready> '" Enter
  wait_for_pane "$socket" '^ready>$' &&
    tmux -L "$socket" send-keys "$line" Tab &&
    wait_for_steady_pane "$socket" &&
    tmux -L "$socket" capture-pane -p | sed -n '/^ready> ./,$p'
  local status=$?
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$home"
  return "$status"
}

# Waits, for at most 10 seconds, until a line of the pane matches PATTERN.
wait_for_pane() {
  local deadline=$((SECONDS + 10))
  until tmux -L "$1" capture-pane -p | grep -q -- "$2"; do
    [[ $SECONDS -lt $deadline ]] || { echo "zsh: no '$2' in the pane within 10 s" >&2; return 1; }
    sleep 0.05
  done
}

# Waits, for at most 10 seconds, until the pane has not changed for half a second.
wait_for_steady_pane() {
  local deadline=$((SECONDS + 10)) last="" now steady=0
  while [[ $steady -lt 10 ]]; do
    [[ $SECONDS -lt $deadline ]] || { echo "zsh: the pane kept changing for 10 s" >&2; return 1; }
    sleep 0.05
    now=$(tmux -L "$1" capture-pane -p)
    if [[ $now == "$last" ]]; then steady=$((steady + 1)); else steady=0; fi
    last=$now
  done
}
