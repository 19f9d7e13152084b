#!/usr/bin/env bash
# --help, the manual pages, the bash, zsh and fish completions and the README agree on the
# options: the manual lists the same options as --help, under the same headings, in the same
# order, each with the same value, and describes every export format; every completion knows the same names, and offers for each
# value exactly the words --help shows in it (png, max, text); every option the README names is
# one of --help's, and a value word or list it gives is one --help gives.
# The README's section on the screensaver names the hack's options, which its --help and its
# manual page hold likewise.
# Usage: options_agree_test.sh DIST_FOLDER README HACK INTRO BURN
set -u
dist=$1 readme=$2 hack=$3
shift 3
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
# File names complete to nothing here, so that only the values' words are offered.
mkdir "$work/empty"
cd "$work/empty" || exit 1

# "HEADING: NAMES VALUE" for each option of --help, in its order.
help_entries() {
  COLUMNS=100 "$1" --help | sed -n '/^Keys /q; /^[A-Z].*:$/{s/:$//;h;d}; /^  -[^ ]/{s/^  //;s/  .*//;G;s/^\(.*\)\n\(.*\)$/\2: \1/;p}'
}

# The same of the manual page's OPTIONS section.
manual_entries() {
  zcat "$1" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | sed -E 's/\\f[BIRP]//g; s/\\-/-/g' |
    sed -n '/^\.SS /{s/^\.SS //;h;d}; /^\.TP$/{n;G;s/^\(.*\)\n\(.*\)$/\2: \1/;p}'
}

# The words of a value typed as they are, one a line: "N|max" gives max, "[RUNS]" none.
value_words() {
  tr '|' '\n' <<<"${1//[\[\]]/}" | grep -E '^[a-z0-9]*[a-z][a-z0-9]*$' | sort
}

for program in "$@"; do
  name=$(basename "$program")
  entries=$(help_entries "$program")
  [[ -n $entries ]] || { echo "FAIL: $name --help shows no option"; failures=$((failures + 1)); }
  pages=("$dist"/man/"$name".6*.gz)
  agree "the manual page $(basename "${pages[0]}")" "$entries" "$(manual_entries "${pages[0]}")"
  formats=$(value_words "$(grep -oP -- ': --format \K.*' <<<"$entries")")
  exports=$(zcat "${pages[0]}" | sed -n '/^\.SH EXPORT FORMATS/,/^\.SH /p')
  agree "the formats the manual page's EXPORT FORMATS describes" "$formats" \
    "$(for format in $formats; do grep -q "\.$format" <<<"$exports" && echo "$format"; done)"

  # "NAME VALUE" for every name of every option.
  values=$(sed 's/^.*: //' <<<"$entries" | while read -r tag; do
    value=${tag##* } names=${tag% *}
    [[ $value == -* ]] && value='' names=$tag
    for option in ${names//,/ }; do echo "$option $value"; done
  done)
  names=$(cut -d' ' -f1 <<<"$values" | sort)

  bash_script=$dist/bash/$name fish_script=$dist/fish/$name.fish
  agree "bash's options" "$names" "$(bash_complete "$bash_script" "$name" - | sort)"
  agree "fish's options" "$names" "$(fish_complete "$fish_script" "$name -" | sort)"
  agree "zsh's options" "$names" \
    "$(zsh_complete "$dist/zsh" "$name -" | sed 1d | sed 's/ -- .*//' | tr -s ' ' '\n' | grep '^-' | sort)"

  while read -r option value; do
    [[ -n $value ]] || continue
    words=$(value_words "$value")
    if [[ $value == \[*\] ]]; then
      # A value that may be left out: the options are offered after it as well.
      bash_complete "$bash_script" "$name" "$option" '' | grep -q -- '^--' && passes=$((passes + 1)) ||
        { echo "FAIL: bash offers no option after $name $option"; failures=$((failures + 1)); }
      continue
    fi
    agree "bash's words for $option" "$words" "$(bash_complete "$bash_script" "$name" "$option" '' | sort)"
    agree "fish's words for $option" "$words" "$(fish_complete "$fish_script" "$name $option " | sort)"
    # zsh, a second in tmux for each, where there are words to offer: it lists them below the
    # command line, or completes the one word on it.
    [[ -z $words ]] ||
      agree "zsh's words for $option" "$words" "$(zsh_complete "$dist/zsh" "$name $option=" |
        { read -r typed && echo "${typed#"ready> $name $option="}" && cat; } | tr -s ' ' '\n' | grep . | sort)"
  done <<<"$values"
done

# The README's options, as the programs name them (not cmake's or ctest's), and their words: in
# its section on the screensaver the hack's, elsewhere the players'.
readme_part() { # 1 for the screensaver's section, 0 for the rest
  awk -v hack="$1" '/^## /{inside = ($0 == "## As a screensaver")} inside == hack' "$readme"
}
readme_options() { # program, 1 or 0
  local values option given tag words given_words
  values=$(help_entries "$1" | sed 's/^.*: //')
  while read -r option given; do
    tag=$(grep -E -- "(^|, )$option( |$)" <<<"$values")
    if [[ -z $tag ]]; then
      echo "FAIL: the README names $option, which $(basename "$1") --help does not show"
      failures=$((failures + 1))
      continue
    fi
    words=$(value_words "${tag##* }")
    given_words=$(value_words "$given")
    if [[ -z $given_words ]]; then
      passes=$((passes + 1))
    elif [[ $given == *'|'* ]]; then
      agree "the README's $option $given" "$words" "$given_words"
    elif grep -qx -- "$given_words" <<<"$words"; then
      passes=$((passes + 1))
    else
      echo "FAIL: the README gives $option $given, which $(basename "$1") --help does not offer"
      failures=$((failures + 1))
    fi
  done < <(readme_part "$2" | grep -oP -- '(cmake |ctest )?--[a-z][a-z0-9-]*( [a-z0-9|]+(?=[ `,)]|$))?' |
    grep -vE '^(cmake|ctest) ' | sort -u)
}
readme_options "$1" 0
readme_options "$hack" 1

# The hack's manual page lists the options its --help shows, under the same headings.
agree "the manual page vga-demos.6.gz" "$(help_entries "$hack")" \
  "$(manual_entries "$dist/man/vga-demos.6.gz")"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
