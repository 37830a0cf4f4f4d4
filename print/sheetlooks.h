// SPDX-License-Identifier: GPL-3.0-or-later
// What every printed sheet shares: the face the package depends on, lengths on the page, and the
// foot of each page, "стр. N из M".
#pragma once

#include <QByteArray>
#include <QFont>
#include <QLocale>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// Liberation Sans: it has Cyrillic, and it is there wherever quizgen is.
QFont sheetFace(qreal points, bool bold = false);

qreal millimetres(const QPaintDevice &device, qreal mm);

// The height the foot of a page takes at its bottom, with room above it.
qreal pageFootHeight(const QPaintDevice &device);
void paintPageFoot(QPainter &painter, const QPaintDevice &device, int page, int pageCount);

// A PDF of what `paint` puts on its pages, on the locale's paper, its fonts embedded.
QByteArray sheetPdf(const QString &title, const QLocale &locale,
                    const std::function<void(QPagedPaintDevice &)> &paint);
