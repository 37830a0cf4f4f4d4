// SPDX-License-Identifier: GPL-3.0-or-later
// A game's results on paper: the title, then a row per team in the order of the standings, with
// its place, its total and the numbers of the questions it answered right; the same painting for
// a PDF and a printer.
#pragma once

#include "game/gamestate.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

class QPagedPaintDevice;

struct ResultsSheet
{
    QString title;
    int questionCount = 0;
    struct Row
    {
        QString place;
        QString team;
        int total = 0;
        QStringList right; // the numbers of the questions it answered right
    };
    std::vector<Row> rows;
};

ResultsSheet resultsSheet(const Game &game);

// Returns the number of pages.
int paintResultsSheet(QPagedPaintDevice &device, const ResultsSheet &sheet);

QByteArray resultsSheetPdf(const ResultsSheet &sheet, const QLocale &locale = QLocale::system());
