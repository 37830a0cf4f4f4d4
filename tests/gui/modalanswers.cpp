// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/modalanswers.h"

#include "dialogs/YesNoDialogUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

ModalAnswers::ModalAnswers()
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

ModalAnswers::~ModalAnswers()
{
    m_timer.stop();
    EXPECT_TRUE(m_answers.isEmpty())
        << m_answers.size() << " expected dialog(s) never came; asked: "
        << asked().join(QStringLiteral(" | ")).toStdString();
}

ModalAnswers &ModalAnswers::then(Answer answer)
{
    m_answers.append(std::move(answer));
    return *this;
}

QStringList ModalAnswers::asked() const
{
    QStringList result;
    for (const AskedDialog &dialog : m_asked)
        result << dialog.summary();
    return result;
}

void ModalAnswers::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (dialog && dialog == m_lastAnswered && m_sinceAnswer.hasExpired(10000)) {
        ADD_FAILURE() << "a dialog stayed open after its answer: "
                      << describeDialog(dialog).summary().toStdString();
        m_lastAnswered = nullptr;
        dialog->close();
        return;
    }
    if (!dialog || dialog == m_lastAnswered || !dialog->isVisible())
        return;
    m_lastAnswered = dialog;
    m_sinceAnswer.start();
    const AskedDialog seen = describeDialog(dialog);
    m_asked.append(seen);
    if (m_answers.isEmpty()) {
        ADD_FAILURE() << "unexpected dialog: " << seen.summary().toStdString();
        dialog->close();
        return;
    }
    m_answers.takeFirst()(dialog);
}

ModalAnswers::Answer ModalAnswers::press(const QString &caption)
{
    return [caption](QWidget *dialog) {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->text() == caption && button->isVisible()) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
        dialog->close();
    };
}

ModalAnswers::Answer ModalAnswers::key(int key)
{
    return [key](QWidget *dialog) {
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };
}

ModalAnswers::Answer ModalAnswers::closeWindow()
{
    // A close event at the dialog's native window, which is where the window system delivers a
    // window manager's request: the dialog then gets it marked as coming from the window system.
    // (QWindow::close() would mark it as the program's own.)
    return [](QWidget *dialog) {
        QWindow *window = dialog->windowHandle();
        if (!window) {
            ADD_FAILURE() << "the dialog has no window to close";
            return;
        }
        QCloseEvent request;
        QApplication::sendEvent(window, &request);
    };
}

ModalAnswers::Answer ModalAnswers::chooseFile(const QString &path)
{
    return [path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr) << "not a file dialog";
        // The name is typed whole into the name field, as a user types it. selectFile would
        // not do: it moves the dialog into the name's folder, which a user's typing does not,
        // and where that folder does not exist it cuts the dialog's folder off the front of the
        // name as text ("/x/A2/quiz" in folder "/x/A" becomes "2/quiz").
        auto *nameField = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *list = files->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        ASSERT_TRUE(nameField && list) << "the file dialog has no name field or no file list";
        // Qt's dialog reads its folder in a thread of its own and may rework the name field
        // meanwhile, so that a confirmation finds no name and only opens the folder: confirm
        // again until the dialog takes the name.
        for (int attempt = 0; attempt < 200 && files->isVisible(); ++attempt) {
            // A file selected in the list would win over the typed name.
            list->clearSelection();
            nameField->setText(path);
            QMetaObject::invokeMethod(files, "accept");
            if (files->isVisible()) {
                QThread::msleep(10);
                QApplication::processEvents();
            }
        }
    };
}

ModalAnswers::Answer ModalAnswers::cancel()
{
    return [](QWidget *dialog) {
        auto *modal = qobject_cast<QDialog *>(dialog);
        ASSERT_NE(modal, nullptr);
        modal->reject();
    };
}

ModalAnswers::Answer ModalAnswers::giveUpWaiting(QString &label, QStringList &buttons)
{
    return [&label, &buttons](QWidget *dialog) {
        auto *progress = qobject_cast<QProgressDialog *>(dialog);
        ASSERT_NE(progress, nullptr) << "not the wait's window";
        label = progress->labelText();
        for (QPushButton *button : progress->findChildren<QPushButton *>())
            buttons << button->text();
        progress->cancel();
    };
}
