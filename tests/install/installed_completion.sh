#!/usr/bin/env bash
# The installed completion of tessarine-cli, loaded the way bash-completion loads it (by the
# command's name from <prefix>/share/bash-completion/completions), offers the commands, every
# option of --help, folders where the program wants a folder and files where it wants a file.
# Run once with bash-completion's helpers and once without them.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
completion=$PREFIX/share/bash-completion/completions/tessarine-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Dir one" "$work/Dir2"
touch "$work/Data.txt" "$work/-dash.txt"

# Prints "|"-joined sorted completions for each line of a table "LINE|EXPECTED" read from
# standard input; the cursor stands at the end of LINE. Runs in the shell it is given.
cat >"$work/driver.sh" <<'DRIVER'
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p tessarine-cli | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" tessarine-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u | paste -sd '|'
}
failures=0
while IFS='|' read -r line expected; do
  [ -z "$line" ] && continue
  expected=${expected//,/|}
  got=$(complete_line "$line")
  if [ "$got" != "$expected" ]; then
    echo "FAIL ($mode): '$line' completed to '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
done
exit "$failures"
DRIVER

all_options=$("$PREFIX/bin/tessarine-cli" --help | grep -oE '^  (-[-a-z]+)' | tr -d ' ' |
  { cat; echo --; } | LC_ALL=C sort | paste -sd ',')
long_options=$(tr ',' '\n' <<<"$all_options" | grep -- '^--' | paste -sd ',')
cases="tessarine-cli |file,folder,list,listed,merge,text,urls
tessarine-cli f|file,folder
tessarine-cli -|$all_options
tessarine-cli --|$long_options
tessarine-cli --i|--include-hidden,--include-system
tessarine-cli folder --n|--no-progress,--no-recursive,--no-size-limit
tessarine-cli --mask x folder --n|--no-progress,--no-recursive,--no-size-limit
tessarine-cli file --i|
tessarine-cli urls --max|
tessarine-cli --data-dir D|Dir one,Dir2
tessarine-cli folder D|Dir one,Dir2
tessarine-cli --no-recursive folder D|Dir one,Dir2
tessarine-cli file D|Data.txt,Dir one,Dir2
tessarine-cli file a.txt D|Data.txt,Dir one,Dir2
tessarine-cli -o D|Data.txt,Dir one,Dir2
tessarine-cli --exclude D|Data.txt,Dir one,Dir2
tessarine-cli urls D|Data.txt,Dir one,Dir2
tessarine-cli urls list.txt D|
tessarine-cli folder x D|
tessarine-cli text |
tessarine-cli --mask |
tessarine-cli --max-size-mb |
tessarine-cli --format |csv,jsonl,text
tessarine-cli --format j|jsonl
tessarine-cli --format csv |file,folder,list,listed,merge,text,urls
tessarine-cli --data-dir x |file,folder,list,listed,merge,text,urls
tessarine-cli -o out.txt --exclude x |file,folder,list,listed,merge,text,urls
tessarine-cli -- |file,folder,list,listed,merge,text,urls
tessarine-cli file -- -|-dash.txt
tessarine-cli li|list,listed
tessarine-cli list |file,folder,urls
tessarine-cli list folder D|Dir one,Dir2
tessarine-cli list folder x D|
tessarine-cli list file a.txt D|Data.txt,Dir one,Dir2
tessarine-cli list --i|--include-hidden,--include-system
tessarine-cli listed D|Data.txt,Dir one,Dir2
tessarine-cli listed x D|
tessarine-cli merge a D|Data.txt,Dir one,Dir2
tessarine-cli merge --r|"

failures=0
# With bash-completion: the completion is found by the command's name through XDG_DATA_DIRS.
bash_completion=/usr/share/bash-completion/bash_completion
if ! (cd "$work" && XDG_DATA_DIRS=$PREFIX/share mode=bash-completion bash --norc --noprofile -c '
  source "$1" && __load_completion tessarine-cli || { echo "FAIL: not loaded by name" >&2; exit 1; }
  complete -p tessarine-cli | grep -q -- "-F _tessarine_cli tessarine-cli$" ||
    { echo "FAIL: complete -p: $(complete -p tessarine-cli)" >&2; exit 1; }
  source "$2"' _ "$bash_completion" "$work/driver.sh" <<<"$cases"); then
  failures=$((failures + 1))
fi
# Without it: plain compgen does the paths.
if ! (cd "$work" && mode=plain bash --norc --noprofile -c '
  source "$1" && source "$2"' _ "$completion" "$work/driver.sh" <<<"$cases"); then
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
