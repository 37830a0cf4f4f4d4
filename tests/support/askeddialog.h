// SPDX-License-Identifier: GPL-3.0-or-later
// What a modal dialog of the program asks, as the tests and the window driver record it.
#pragma once

#include "dialogs/YesNoDialogUnit.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QString>

struct AskedDialog
{
    QString kind; // "message", "failure", "yesno", "save" or "open"
    QString title;
    QString text; // for "open": the folder the dialog starts in

    QString summary() const
    {
        return kind + QStringLiteral(": ") + title + QStringLiteral(": ") + text;
    }
};

inline AskedDialog describeDialog(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        const QString kind = box->icon() == QMessageBox::Critical ? QStringLiteral("failure")
                                                                  : QStringLiteral("message");
        return {kind, box->windowTitle(), box->text()};
    }
    if (auto *form = qobject_cast<TYesNoDialogForm *>(dialog))
        return {QStringLiteral("yesno"), form->windowTitle(), form->StaticText1->text()};
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        // An open dialog is known by its title and the folder it starts in.
        if (files->acceptMode() == QFileDialog::AcceptOpen)
            return {QStringLiteral("open"), files->windowTitle(),
                    files->directory().absolutePath()};
        return {QStringLiteral("save"), {}, {}};
    }
    return {QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle(), {}};
}
