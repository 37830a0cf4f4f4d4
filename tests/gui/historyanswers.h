// SPDX-License-Identifier: GPL-3.0-or-later
// Answers for the history window ("База" → "История…") with ModalAnswers, shared by the tests of
// the window on a base file and on a server base.
#pragma once

#include "dialogs/historydialog.h"
#include "gui/modalanswers.h"

#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

inline QPushButton *button(QWidget *dialog, const QString &caption)
{
    for (QPushButton *each : dialog->findChildren<QPushButton *>())
        if (each->text() == caption)
            return each;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// Looks at the history window, then presses a button once the answer has returned, so that a
// dialog the button opens is answered in its turn.
inline ModalAnswers::Answer inHistory(std::function<void(HistoryDialog &)> look, QString press)
{
    return [look = std::move(look), press = std::move(press)](QWidget *dialog) {
        auto *history = qobject_cast<HistoryDialog *>(dialog);
        ASSERT_NE(history, nullptr) << "not the history window";
        look(*history);
        if (QPushButton *pressed = button(dialog, press))
            QTimer::singleShot(0, pressed, &QPushButton::click);
        else
            dialog->close();
    };
}
