// The program's entry: the application, its one main window and the message loop.

#include "app/Unit1.h"
#include "app/application.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(titleFromExecutable(QApplication::applicationFilePath()));
    runGuarded([] {
        TForm1 form;
        Form1 = &form;
        form.showMaximized();
        // Start-up found nothing to work on: the loop ends before any command can be given,
        // and without the closing sequence, which would write a base that was never loaded.
        if (form.terminateRequested())
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        Form1 = nullptr;
    });
    return 0;
}
