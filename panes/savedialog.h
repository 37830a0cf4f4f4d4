// SPDX-License-Identifier: GPL-3.0-or-later
// The save-file dialog: Qt's own, so it behaves the same on every desktop, with nothing set (no
// filter, default suffix, title or overwrite question). It offers the name chosen last time.
// A dialog for one kind of document (a PDF) filters its files and gives a name without a
// suffix the document's.
#pragma once

#include <QString>

class QWidget;

class SaveDialog
{
public:
    explicit SaveDialog(QWidget *parent) : m_parent(parent) {}
    // nameFilter as Qt writes it: "PDF (*.pdf)"; suffix without its dot.
    SaveDialog(QWidget *parent, QString nameFilter, QString suffix)
        : m_parent(parent), m_nameFilter(std::move(nameFilter)), m_suffix(std::move(suffix))
    {
    }

    // Whether the user confirmed a name.
    bool Execute();
    // The chosen name with its full path, "." and ".." resolved.
    QString FileName() const { return m_fileName; }

private:
    QWidget *m_parent;
    QString m_nameFilter;
    QString m_suffix;
    QString m_fileName;
};
