#!/usr/bin/env bash
# The options --help shows are those of the manual page and of each completion, and no other:
# an option added to the command line and not to dist/options.txt, or the other way round,
# fails here. The manual page and bash also agree with --help on which options take a value.
# Usage: options_agree_test.sh DIST_FOLDER INTRO BURN
set -u
dist=$1
shift
. "$(dirname "$0")/support/shells.sh"
failures=0 passes=0
agree() { # what, what --help shows, what it shows
  if diff -u --label "--help" --label "$1" <(echo "$2") <(echo "$3") >"$work/diff"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $1 and --help disagree:"
    cat "$work/diff"
    failures=$((failures + 1))
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tags of the manual page's OPTIONS section, "NAME[ value| optional]" each.
manual_options() {
  zcat "$1" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | sed -n '/^\.TP$/{n;p}' |
    sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/, /,/g' |
    while read -r names value; do
      names=${names//,/ }
      for name in $names; do echo "$name$(value_kind "$value")"; done
    done | sort
}

# "NAME value" where bash offers no option after NAME (a value is due), "NAME" where it does.
bash_value_kinds() {
  local script=$1 program=$2 name
  while read -r name; do
    if bash_complete "$script" "$program" "$name" '' | grep -q '^-'; then
      echo "$name"
    else
      echo "$name value"
    fi
  done | sort
}

for program in "$@"; do
  name=$(basename "$program")
  help=$(help_options "$program" | sort)
  [[ -n $help ]] || { echo "FAIL: $name --help shows no option"; failures=$((failures + 1)); }
  names=$(option_names <<<"$help")
  # Kinds as completions can tell them: a value may be left out where it is optional.
  help_kinds=$(sed 's/ optional$//' <<<"$help")

  pages=("$dist"/man/"$name".6*.gz)
  agree "the manual page $(basename "${pages[0]}")" "$help" "$(manual_options "${pages[0]}")"

  bash_names=$(bash_complete "$dist/bash/$name" "$name" - | sort)
  agree "bash's options" "$names" "$bash_names"
  agree "bash's values" "$help_kinds" "$(bash_value_kinds "$dist/bash/$name" "$name" <<<"$bash_names")"
  agree "fish's options" "$names" "$(fish_complete "$dist/fish/$name.fish" "$name -" | sort)"
  agree "zsh's options" "$names" \
    "$(zsh_complete "$dist/zsh" "$name -" | sed 1d | sed 's/ -- .*//' | tr -s ' ' '\n' | grep '^-' | sort)"
done

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
