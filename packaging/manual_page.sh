#!/bin/sh
# The level tool's manual page is made by help2man from the tool's own help, so that the two
# cannot drift apart. help2man runs this script in the tool's place:
#
#   manual_page.sh TOOL --version   the tool's version line
#   manual_page.sh TOOL --help      the tool's overview, its usage line as help2man finds a
#                                   synopsis ("Usage:", and "  or:" with each command's usage)
#   manual_page.sh TOOL --commands FILE
#                                   the COMMANDS section for help2man's --include: for each
#                                   command what `TOOL help COMMAND` prints. Its usage becomes the
#                                   heading, plain paragraphs are filled, indented lines stay as
#                                   they are, and the arguments and options become tagged
#                                   paragraphs.
set -eu
tool="$1"
mode="$2"

# The commands: the first word of each line under "commands:" up to the blank line, but help.
commands=$("$tool" --help | awk '
  /^commands:$/ { listing = 1; next }
  listing && /^$/ { exit }
  listing && $1 != "help" { print $1 }')

case "$mode" in
  --version)
    exec "$tool" --version
    ;;
  --help)
    "$tool" --help | sed -n '1s/^usage: /Usage: /p'
    for command in $commands; do
      "$tool" help "$command" | sed -n '1s/^usage: /  or: /p'
    done
    "$tool" --help | sed 1d
    exit 0
    ;;
  --commands)
    exec > "$3"
    ;;
  *)
    echo "usage: manual_page.sh TOOL --version|--help|--commands FILE" >&2
    exit 2
    ;;
esac

echo "[COMMANDS]"
for command in $commands; do
  "$tool" help "$command" | awk '
    # Text as roff reads it: backslashes kept, a leading dot or quote kept, a dash that starts an
    # option a minus sign.
    function roff(text) {
      gsub(/\\/, "\\e", text)
      while (match(text, /(^|[ (\[,'\''=-])-/)) {
        text = substr(text, 1, RSTART + RLENGTH - 2) "\\-" substr(text, RSTART + RLENGTH)
      }
      if (text ~ /^[.'\'']/) text = "\\&" text
      return text
    }
    function end_block() {
      if (kind == "fixed") print ".fi"
      kind = ""
    }
    NR == 1 { sub(/^usage: /, ""); print ".SS \"" roff($0) "\""; next }
    /^$/ { end_block(); next }
    /^(arguments|options):$/ { end_block(); kind = "tagged"; print ".PP"; print roff($0); next }
    kind == "tagged" {
      # "  NAME         what it is": the name, then what it is.
      line = $0
      sub(/^ +/, "", line)
      split(line, parts, /   +/)
      tag = parts[1]
      text = substr(line, length(tag) + 1)
      sub(/^ +/, "", text)
      print ".TP"
      print ".B " roff(tag)
      print roff(text)
      next
    }
    kind == "" { kind = (/^ / ? "fixed" : "filled"); print ".PP"; if (kind == "fixed") print ".nf" }
    { print roff($0) }
    END { end_block() }'
done
