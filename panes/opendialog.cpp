// SPDX-License-Identifier: GPL-3.0-or-later
#include "panes/opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool OpenDialog::Execute()
{
    // Starts in the working folder when no file was chosen yet or the last one's folder is gone.
    QString folder = QFileInfo(m_fileName).path();
    if (m_fileName.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    QFileDialog dialog(m_parent, m_title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(m_nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Kept without "." and ".." parts, the same form SaveDialog stores.
    m_fileName = QDir::cleanPath(dialog.selectedFiles().constFirst());
    return true;
}
