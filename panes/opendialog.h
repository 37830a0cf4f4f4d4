// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file dialog for a file the program reads: Qt's own, as the save dialog, so it behaves
// the same on every desktop. It opens in the folder of the file chosen last time.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class OpenDialog
{
public:
    // nameFilters as Qt writes them: "Текстовые файлы (*.txt)".
    OpenDialog(QWidget *parent, QString title, QStringList nameFilters)
        : m_parent(parent), m_title(std::move(title)), m_nameFilters(std::move(nameFilters))
    {
    }

    // Whether the user chose a file that exists.
    bool Execute();
    // The chosen file with its full path.
    QString FileName() const { return m_fileName; }

private:
    QWidget *m_parent;
    QString m_title;
    QStringList m_nameFilters;
    QString m_fileName;
};
