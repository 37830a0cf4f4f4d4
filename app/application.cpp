#include "app/application.h"

#include "panes/cp1251.h"
#include "panes/forms.h"

#include <QFileInfo>
#include <QMessageBox>

QString titleFromExecutable(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const QString base = name.left(name.indexOf(u'.'));
    return base.left(1) + base.mid(1).toLower();
}

QString failureText(const std::exception &failure)
{
    QString text = QString::fromUtf8(failure.what());
    if (!text.isEmpty()) {
        const QChar last = text.back();
        const unsigned char byte = Cp1251::fromUnicode(last.unicode()).value_or('?');
        if (byte > '.')
            text += u'.';
    }
    return text;
}

void showFailure(const std::exception &failure)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), failureText(failure), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
