#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Moves what the user saved in the scratch folder of tools/run-window.sh (a quiz, a PDF) to the
# folder the window was started from: everything but the copy of the sample base and the history
# the window kept beside it. Never over a file of the user's: a name taken there gets a suffix.
# What cannot be moved stays where it is, and the exit code is 1, so that the caller keeps the
# scratch folder.
# Usage: bring-back-saved.sh SCRATCH DESTINATION
set -uo pipefail
scratch=$1
destination=$2
code=0
for saved in "$scratch"/*; do
    [ -f "$saved" ] || continue
    name=$(basename "$saved")
    case $name in
        quorbase.txt | quorbase.txt.history) continue ;;
    esac
    target=$destination/$name
    if [ -e "$target" ]; then
        stem=${name%.*}
        suffix=${name#"$stem"}
        [ -n "$stem" ] || { stem=$name; suffix=; }
        target=$(mktemp --suffix="$suffix" "$destination/$stem.XXXXXX") || { code=1; continue; }
    fi
    if mv -f "$saved" "$target"; then
        echo "Saved in the scratch folder and moved out: $target"
    else
        echo "Could not be moved out of the scratch folder: it stays in $saved" >&2
        code=1
    fi
done
exit "$code"
