// SPDX-License-Identifier: GPL-3.0-or-later
#include "panes/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The folder of the name if it exists, else the nearest one above it that does.
QString nearestExistingFolder(const QString &fileName)
{
    QString folder = QFileInfo(fileName).path();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

bool SaveDialog::Execute()
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (!m_suffix.isEmpty()) {
        dialog.setNameFilter(m_nameFilter);
        dialog.setDefaultSuffix(m_suffix);
    }
    if (!m_fileName.isEmpty()) {
        // selectFile moves the dialog into the name's folder only when that folder exists;
        // otherwise the dialog stays where it opened and cuts text off the front of the name
        // to make it relative: "/x/A2/quiz" in "/x/A" became "2/quiz", confirmed as
        // "/x/A/2/quiz". Opened in a folder that holds the name, the dialog cuts exactly that
        // folder off, and the rest leads back to the same full name.
        dialog.setDirectory(nearestExistingFolder(m_fileName));
        dialog.selectFile(m_fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The dialog joins its folder and the typed text as they are ("/x/A/../B/quiz"), and the
    // dialog cannot be opened on such a name again: it is kept as a plain full path instead.
    m_fileName = QDir::cleanPath(dialog.selectedFiles().constFirst());
    return true;
}
