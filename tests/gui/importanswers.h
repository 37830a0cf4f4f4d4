// SPDX-License-Identifier: GPL-3.0-or-later
// Answers for the import's preview ("База" → "Добавить вопросы из файла…") with ModalAnswers,
// shared by the tests of the window on a base file and on a server base.
#pragma once

#include "dialogs/importdialog.h"
#include "gui/modalanswers.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Waits until the dialog's reading has ended and its preview is shown.
inline void waitForPreview(ImportDialog &dialog)
{
    if (dialog.preview())
        return;
    QEventLoop loop;
    QObject::connect(&dialog, &ImportDialog::previewShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_NE(dialog.preview(), nullptr) << "the preview never came";
}

// Answers the preview: looks at it once it is shown, then presses a button, so that a dialog the
// button opens is answered in its turn.
inline ModalAnswers::Answer inPreview(std::function<void(ImportDialog &)> look, QString press)
{
    return [look = std::move(look), press = std::move(press)](QWidget *widget) {
        auto *dialog = qobject_cast<ImportDialog *>(widget);
        ASSERT_NE(dialog, nullptr) << "not the preview";
        waitForPreview(*dialog);
        if (dialog->preview())
            look(*dialog);
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == press) {
                QTimer::singleShot(0, button, &QPushButton::click);
                return;
            }
        ADD_FAILURE() << "no button " << press.toStdString();
        dialog->reject();
    };
}
