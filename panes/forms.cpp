// SPDX-License-Identifier: GPL-3.0-or-later
#include "panes/forms.h"

#include "lines/failures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QMessageBox>
#include <QPlainTextEdit>

QFont msSansSerif(int pixelSize)
{
    // Liberation Sans first: its letters are about as wide as those the window layouts were
    // made for, so fixed-size dialogs keep their captions whole.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

void ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // a file name is shown as it is, never taken for markup
    box.exec();
}

BusyCursor::BusyCursor(QPlainTextEdit *pane) : m_pane(pane)
{
    m_pane->viewport()->setCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    m_pane->viewport()->setCursor(Qt::IBeamCursor);
}

UndoStep::UndoStep(QPlainTextEdit *pane) : m_cursor(pane->document())
{
    m_cursor.beginEditBlock();
}

UndoStep::~UndoStep()
{
    m_cursor.endEditBlock();
}

QString withFailureReason(const QString &text, const Exception &failure)
{
    return QString::fromStdString(
        withReason(text.toStdString(), failure.systemReason(Language::Russian)));
}

QString fromPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string toPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}
