#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Retakes the README's pictures of the printed quiz: the first page of each layout's PDF, made by
# `quizgen --pdf` from a quiz of the sample's questions, numbered as "Нумеровать строки" leaves it.
# Usage: print-pictures.sh QUIZGEN [FOLDER]   (FOLDER: docs/ of the source tree by default)
set -euo pipefail

quizgen=$1
docs=${2:-$(dirname "$0")/../docs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    echo "Кто написал роман «Мастер и Маргарита»? [Булгаков] Зачёт: Михаил Булгаков"
    echo "Сколько струн у классической балалайки? [Три]"
    head -n 90 "$(dirname "$0")/../sample/questions.txt"
    echo "Назовите самый высокий водопад мира. [Анхель] Зачёт: Сальто-Анхель, Керепакупаи-Меру"
} | awk '{ printf "%d. %s\r\n", NR, $0 }' | iconv -f UTF-8 -t WINDOWS-1251 >"$work/quiz.txt"

for layout in host teams answers; do
    LC_ALL=ru_RU.UTF-8 "$quizgen" --pdf "$layout" --title "Викторина 12.12.2026" \
        "$work/quiz.txt" "$work/$layout.pdf"
    pdftoppm -png -r 72 -f 1 -l 1 -singlefile "$work/$layout.pdf" "$docs/print-$layout"
done
