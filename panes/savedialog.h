// The save-file dialog: Qt's own, so it behaves the same on every desktop, with nothing set (no
// filter, default suffix, title or overwrite question). It offers the name chosen last time.
#pragma once

#include <QString>

class QWidget;

class SaveDialog
{
public:
    explicit SaveDialog(QWidget *parent) : m_parent(parent) {}

    // Whether the user confirmed a name.
    bool Execute();
    // The chosen name with its full path, "." and ".." resolved.
    QString FileName() const { return m_fileName; }

private:
    QWidget *m_parent;
    QString m_fileName;
};
