// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"

#include "app/application.h"
#include "app/menupictures.h"
#include "basekind/fileguard.h"
#include "bases/basename.h"
#include "dialogs/YesNoDialogUnit.h"
#include "dialogs/historydialog.h"
#include "dialogs/importdialog.h"
#include "dialogs/printquizdialog.h"
#include "files/basefile.h"
#include "files/historyindex.h"
#include "files/quizfile.h"
#include "gamewindows/gamesession.h"
#include "lines/failures.h"
#include "panes/forms.h"
#include "quiz/draw.h"
#include "quiz/foldtext.h"
#include "quiz/numbering.h"
#include "quiz/sorting.h"
#include "server/serverfailure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

TForm1 *Form1 = nullptr;

TForm1::TForm1(Seed seed, std::string baseFile, QWidget *parent)
    : QMainWindow(parent), Memo1(new QPlainTextEdit), SaveDialog1(this), m_quizLines(Memo1),
      m_baseFile(Memo2),
      m_server(namesServerBase(baseFile) ? questionBaseNamed(baseFile) : nullptr),
      m_drawStore(m_server ? std::unique_ptr<DrawnQuestionsStore>(new QuestionBaseStore(*m_server))
                           : std::unique_ptr<DrawnQuestionsStore>(new BaseFileStore(m_baseFile))),
      m_drawUndo(Memo1, m_quizLines, *m_drawStore), m_seed(std::move(seed)),
      m_baseFileGiven(std::move(baseFile)),
      m_pdfDialog(this, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")),
      m_sourceDialog(
          this, QStringLiteral("Добавить вопросы из файла"),
          {QStringLiteral("Вопросы (*.txt *.csv *.tsv *.gift)"), QStringLiteral("Все файлы (*)")})
{
    setWindowTitle(QStringLiteral("Генератор вопросов для викторины  (Зубрилкин 22.10.09)"));
    // A file base's window has always had the one title; a server's says which base it is on,
    // since several hosts' windows may be open on several bases.
    if (m_server)
        setWindowTitle(windowTitle() + QStringLiteral(" — ") + shownBaseName());
    setFont(msSansSerif(11));
    buildMenu();
    buildPages();
    move(203, 144);
    resize(544, 375);
    runGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::buildMenu()
{
    MainMenu1 = menuBar();
    auto command = [this](QMenu *menu, const QString &caption, MenuPicture picture,
                          void (TForm1::*handler)()) {
        QAction *item = menu->addAction(QIcon(menuPicture(picture)), caption);
        connect(item, &QAction::triggered, this,
                [this, handler] { runGuarded([&] { (this->*handler)(); }); });
        return item;
    };

    N1 = MainMenu1->addMenu(QStringLiteral("Файл"));
    N5 = command(N1, QStringLiteral("Сохранить вопросы к викторине"), MenuPicture::FloppyDisk,
                 &TForm1::N5Click);
    N17 = command(N1, QStringLiteral("Печать…"), MenuPicture::Pages, &TForm1::N17Click);
    N12 = command(N1, QStringLiteral("Выход"), MenuPicture::ExitWalker, &TForm1::N12Click);

    N6 = MainMenu1->addMenu(QStringLiteral("Правка"));
    N7 = command(N6, QStringLiteral("Добавить 1 вопрос"), MenuPicture::AddQuestion,
                 &TForm1::N7Click);
    N51 = command(N6, QStringLiteral("Добавить 5 вопросов"), MenuPicture::AddQuestion,
                  &TForm1::N51Click);
    N101 = command(N6, QStringLiteral("Добавить 10 вопросов"), MenuPicture::AddQuestion,
                   &TForm1::N101Click);
    N201 = command(N6, QStringLiteral("Добавить 20 вопросов"), MenuPicture::AddQuestion,
                   &TForm1::N201Click);
    N401 = command(N6, QStringLiteral("Добавить 40 вопросов"), MenuPicture::AddQuestion,
                   &TForm1::N401Click);
    N2 = N6->addSeparator();
    N3 = command(N6, QStringLiteral("Считать строки"), MenuPicture::Calculator, &TForm1::N3Click);
    N15 = N6->addSeparator();
    N9 = command(N6, QStringLiteral("Сортировать по возрастанию длины ответа"),
                 MenuPicture::AcademicCap, &TForm1::N9Click);
    N4 = command(N6, QStringLiteral("Сортировать по убыванию длины ответа"),
                 MenuPicture::AcademicCap, &TForm1::N4Click);
    N10 = N6->addSeparator();
    N8 = command(N6, QStringLiteral("Нумеровать строки"), MenuPicture::Pages, &TForm1::N8Click);
    N11 = N6->addSeparator();
    N14 = command(N6, QStringLiteral("Добавить @"), MenuPicture::YinYang, &TForm1::N14Click);

    N13 = MainMenu1->addMenu(QStringLiteral("База"));
    N16 = command(N13, QStringLiteral("Осталось строк в базе"), MenuPicture::Calculator,
                  &TForm1::N16Click);
    N18 = command(N13, QStringLiteral("История…"), MenuPicture::Pages, &TForm1::N18Click);
    N19 = command(N13, QStringLiteral("Добавить вопросы из файла…"), MenuPicture::AddQuestion,
                  &TForm1::N19Click);

    N20 = MainMenu1->addMenu(QStringLiteral("Игра"));
    N21 = command(N20, QStringLiteral("Начать игру…"), MenuPicture::Stopwatch, &TForm1::N21Click);
    N21->setShortcut(Qt::Key_F5);
}

void TForm1::buildPages()
{
    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget;
    auto *quizLayout = new QVBoxLayout(TabSheet1);
    quizLayout->setContentsMargins(0, 0, 0, 0);
    quizLayout->addWidget(Memo1);
    Memo1->setFont(msSansSerif(13));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->installEventFilter(this);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint &position) {
                const std::unique_ptr<QMenu> menu(quizContextMenu());
                menu->exec(Memo1->viewport()->mapToGlobal(position));
            });

    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("Вопросы к викторине"));
    PageControl1->addTab(TabSheet2, QStringLiteral("База"));
    PageControl1->setTabVisible(1, false);
    PageControl1->setTabEnabled(1, false);
    // Hiding the tab keeps mouse and keyboard off it; this keeps code off it too.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index != 0)
            PageControl1->setCurrentIndex(0);
    });
    setCentralWidget(PageControl1);
}

// Shift+Enter breaks a line in the quiz pane as Enter does. Qt would put a soft line break inside
// the line instead, which a line of the quiz file cannot hold: it would be saved as "?". Undo and
// redo are the window's own, so that undoing a draw gives its questions back to the base.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ShiftModifier)) {
            Memo1->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            runGuarded([&] { undoInQuiz(key->matches(QKeySequence::Undo)); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QMenu *TForm1::quizContextMenu()
{
    return m_drawUndo.contextMenu([this](bool undo) { runGuarded([&] { undoInQuiz(undo); }); });
}

QString TForm1::shownBaseName() const
{
    return m_server ? QString::fromStdString(m_server->name()) : fromPath(BaseFileName);
}

void TForm1::undoInQuiz(bool undo)
{
    onBaseFile([&](const LockWait &wait) {
        if (undo)
            m_drawUndo.undo(wait);
        else
            m_drawUndo.redo(wait);
    });
}

void TForm1::FormCreate()
{
    m_random.seed(m_seed());
    if (m_server) {
        openServerBase();
        return;
    }
    BaseFileName = m_baseFileGiven.empty() ? resolveBaseFileName() : m_baseFileGiven;
    // Before anything is read or written: loading a history as a base would make a history of
    // the history beside it, and a draw would rewrite it.
    const FileLook look = lookOfFile(BaseFileName);
    const BaseTargetVerdict verdict = verdictForBase(look);
    if (verdict == BaseTargetVerdict::Refuse) {
        showNotABase(look);
        m_terminateRequested = true;
        return;
    }
    if (verdict == BaseTargetVerdict::Ask && !askToOpenReadableText(look)) {
        m_terminateRequested = true;
        return;
    }
    try {
        waitingForBase([this](const LockWait &wait) { m_baseFile.load(BaseFileName, wait); });
    } catch (const EFOpenError &failure) {
        showCannotOpenBase(failure);
        m_terminateRequested = true;
    } catch (const EBaseBusy &busy) {
        ShowMessage(QString::fromUtf8(busy.what()));
        m_terminateRequested = true;
    } catch (const EBaseWaitGivenUp &) {
        m_terminateRequested = true;
    }
    if (!m_terminateRequested && !m_baseFile.historyProblem().empty())
        ShowMessage(QStringLiteral("История вопросов не ведётся, и другие окна и компьютеры не "
                                   "узнают, какие вопросы взяты здесь: ") +
                    fromPath(m_baseFile.historyProblem(Language::Russian)));
    // Said once here; each change refused meanwhile says it again.
    if (!m_terminateRequested && m_baseFile.historyDamage())
        ShowMessage(QString::fromUtf8(EHistoryDamaged(m_baseFile.historyPath(),
                                                      m_baseFile.historyDamage()->line,
                                                      m_baseFile.historyDamage()->noHistory)
                                          .what()));
    // Any other failure leaves the base unloaded, and the file alone for the run: closing must
    // never replace the file with a base that was not loaded whole.
}

namespace {

// A file name as a shell takes it whole, for a command the user may copy.
QString shellWord(QString name)
{
    static const QRegularExpression plain(QStringLiteral("^[\\w.,+@%/-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (plain.match(name).hasMatch())
        return name;
    return u'\'' + name.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// The command that makes a base of the text, written for its folder.
QString importCommand(const QString &textName)
{
    const QString base = QString::fromLatin1(BaseFileShortName);
    if (textName != base)
        return QStringLiteral("quizbase import %1 %2").arg(base, shellWord(textName));
    // The base is made where the text is: the text gets another name first.
    const QString renamed = QStringLiteral("вопросы.txt");
    return QStringLiteral("mv %1 %2 && quizbase import %1 %2").arg(base, renamed);
}

} // namespace

void TForm1::showNotABase(const FileLook &look)
{
    QString text = fromPath(notABaseText(BaseFileName, look, Language::Russian));
    const QString historySuffix = QStringLiteral(".history");
    const QString name = fromPath(BaseFileName);
    if (look.kind == FileKind::History && name.endsWith(historySuffix))
        text += QStringLiteral(" Откройте саму базу: ") + name.chopped(historySuffix.size());
    ShowMessage(text);
}

bool TForm1::askToOpenReadableText(const FileLook &look)
{
    QMessageBox question(
        QMessageBox::Warning, applicationTitle(),
        QStringLiteral("Файл не похож на базу вопросов:\n%1\n\n"
                       "Он читается как %3, а в базе каждая строка хранится "
                       "зашифрованной. Вопросы, взятые в викторину, удаляются из этого файла "
                       "навсегда.\n\n"
                       "Базу из списка вопросов делает команда quizbase import, например:\n"
                       "%2\n\n"
                       "Открыть этот файл как базу?")
            .arg(fromPath(BaseFileName),
                 importCommand(QFileInfo(fromPath(BaseFileName)).fileName()),
                 QString::fromStdString(kindInWords(look, Language::Russian))));
    question.setTextFormat(Qt::PlainText);
    QPushButton *open = question.addButton(QStringLiteral("Открыть"), QMessageBox::AcceptRole);
    QPushButton *cancel = question.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Taking a text by mistake costs it for good: only a deliberate choice opens it.
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    question.exec();
    return question.clickedButton() == open;
}

namespace {

// The server's words as a message gives them: its first line, without the severity libpq puts
// before it; the statement it quotes and the pointer under it mean nothing to a host.
std::string shownServerReason(const std::string &reason)
{
    std::string line = reason.substr(0, reason.find('\n'));
    for (const char *severity : {"ERROR:", "FATAL:", "PANIC:"})
        if (line.starts_with(severity)) {
            line.erase(0, std::strlen(severity));
            line.erase(0, line.find_first_not_of(' '));
        }
    return line;
}

} // namespace

// Only a connection is made: nothing of the base is read, whatever its size.
void TForm1::openServerBase()
{
    try {
        waitingForBase([this](const LockWait &wait) { m_server->open(wait); });
        // As the server names it now: user, host and database as connected.
        setWindowTitle(windowTitle().section(QStringLiteral(" — "), 0, 0) + QStringLiteral(" — ") +
                       shownBaseName());
    } catch (const EServerFailure &failure) {
        ShowMessage(QStringLiteral("Не удаётся открыть базу ") +
                    QString::fromStdString(failure.base()) + QStringLiteral(": ") +
                    QString::fromStdString(shownServerReason(failure.reason())));
        m_terminateRequested = true;
    } catch (const EBaseWaitGivenUp &) {
        m_terminateRequested = true;
    }
}

void TForm1::showServerFailure(const EServerFailure &failure, bool change)
{
    const QString name = QString::fromStdString(failure.base());
    const std::string said = shownServerReason(failure.reason());
    const QString reason = QString::fromStdString(said);
    switch (failure.kind()) {
    case EServerFailure::Kind::OutcomeUnknown:
        ShowMessage(QStringLiteral("Связь с сервером базы ") + name +
                    QStringLiteral(" прервалась после того, как изменение было отправлено (") +
                    reason +
                    QStringLiteral("). Записано ли оно, окно узнает при следующем обращении к "
                                   "базе."));
        return;
    case EServerFailure::Kind::NoRights:
        ShowMessage((change ? QStringLiteral("Не удалось записать базу ")
                            : QStringLiteral("Не удаётся прочитать базу ")) +
                    name + QStringLiteral(": нет прав на базу ") + name + QStringLiteral(" (") +
                    reason + QStringLiteral(")") +
                    (change ? QStringLiteral(". Ничего не изменилось: ни викторина, ни база.")
                            : QString()));
        return;
    default:
        if (change)
            ShowMessage(QString::fromUtf8(EBaseNotWritten(failure.base(), said).what()));
        else
            ShowMessage(QStringLiteral("Не удаётся прочитать базу ") + name + QStringLiteral(": ") +
                        reason);
        return;
    }
}

void TForm1::putDrawInQuiz(const DrawnQuestions &drawn)
{
    if (drawn.questions.empty())
        return;
    const UndoStep step(Memo1);
    for (const Line &question : drawn.questions)
        m_quizLines.append(readableForm(question));
    m_drawUndo.recordDraw(drawn.questions, drawn.eventId);
}

void TForm1::settleLostDraw(const LockWait &wait)
{
    if (!m_server || !m_server->hasLostDraw())
        return;
    const std::optional<DrawnQuestions> made = m_server->settleLostDraw(wait);
    if (made && !made->questions.empty()) {
        putDrawInQuiz(*made);
        ShowMessage(QStringLiteral("Вопросы, взятые из базы ") + shownBaseName() +
                    QStringLiteral(" перед тем, как прервалась связь с сервером, записаны в базу "
                                   "и добавлены в викторину: ") +
                    QString::number(made->questions.size()) + QLatin1Char('.'));
    } else {
        ShowMessage(QStringLiteral("Взятие вопросов, при котором прервалась связь с сервером, "
                                   "не было записано в базу ") +
                    shownBaseName() + QStringLiteral(": викторина и база не изменились."));
    }
}

void TForm1::showCannotOpenBase(const Exception &failure)
{
    ShowMessage(withFailureReason(
        QStringLiteral("Не удаётся открыть файл базы ") + fromPath(BaseFileName), failure));
}

// While another window or program holds the base, the window keeps painting under a busy
// cursor, and after half a second offers to give up. Input to the window waits meanwhile: a
// second command must not start inside the first.
void TForm1::waitingForBase(const std::function<void(const LockWait &wait)> &operation)
{
    std::optional<BusyCursor> waiting;
    QElapsedTimer since;
    std::unique_ptr<QProgressDialog> progress;
    const auto started = [&] {
        waiting.emplace(Memo1);
        since.start();
    };
    const auto stillWanted = [&] {
        if (!progress && since.elapsed() >= 500) {
            progress = std::make_unique<QProgressDialog>(
                m_server ? QStringLiteral("Сервер базы ") + shownBaseName() +
                               QStringLiteral(" занят или не отвечает. Ожидание…")
                         : QStringLiteral("Файл базы занят другим окном или программой. Ожидание…"),
                QStringLiteral("Отмена"), 0, 0, this);
            progress->setWindowTitle(QApplication::applicationName());
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->show();
        }
        QCoreApplication::processEvents(progress ? QEventLoop::AllEvents
                                                 : QEventLoop::ExcludeUserInputEvents);
        return !(progress && progress->wasCanceled());
    };
    operation({m_baseLockWait, started, stillWanted});
}

bool TForm1::onBaseFile(const std::function<void(const LockWait &wait)> &operation)
{
    try {
        if (m_server)
            waitingForBase([&](const LockWait &wait) {
                settleLostDraw(wait);
                operation(wait);
            });
        else
            waitingForBase(operation);
        return true;
    } catch (const EServerFailure &failure) {
        showServerFailure(failure, true);
        return false;
    } catch (const EFOpenError &failure) {
        showCannotOpenBase(failure);
        return false;
    } catch (const EBaseNotWritten &refused) {
        ShowMessage(QString::fromUtf8(refused.what()));
        return false;
    } catch (const EBaseWaitGivenUp &) {
        return false;
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    TCloseAction action = TCloseAction::caHide;
    if (!runGuarded([&] { FormClose(action); }))
        action = TCloseAction::caNone;
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    // The main window is the application's last window: once it is closed, the message loop
    // ends and the program with it.
    event->accept();
}

void TForm1::FormClose(TCloseAction &Action)
{
    // Each change on a server is written when made; only a draw whose outcome was lost is left
    // to learn, so that its questions are in the quiz before it is saved.
    if (m_server && m_server->hasLostDraw()) {
        try {
            waitingForBase([this](const LockWait &wait) { settleLostDraw(wait); });
        } catch (const EBaseWaitGivenUp &) {
            Action = TCloseAction::caNone; // the user chose to stay
            return;
        } catch (const EServerFailure &failure) {
            // The history keeps the draw: it can be returned from there another time.
            showServerFailure(failure, false);
        }
    } else if (!BaseFileName.empty()) {
        try {
            waitingForBase([this](const LockWait &wait) { m_baseFile.writeBack(wait); });
        } catch (const EBaseWaitGivenUp &) {
            Action = TCloseAction::caNone; // the user chose to stay
            return;
        }
    }

    const QString caption = QStringLiteral("Выход из программы");
    if (!YesNoDialog(caption, QStringLiteral("Сохранить викторину?")))
        return;
    if (!SaveDialog1.Execute())
        return;
    QString cannotSave;
    if (saveQuizAs(m_quizLines, SaveDialog1.FileName(), &cannotSave) == QuizSaved::Saved)
        return;
    if (!YesNoDialog(caption, cannotSave + QStringLiteral(" \n Закрыть программу?")))
        Action = TCloseAction::caNone;
}

TForm1::QuizSaved TForm1::saveQuizAs(const LineList &quiz, const QString &chosenName,
                                     QString *cannotSave)
{
    const QString target = fromPath(quizTargetName(toPath(chosenName)));
    *cannotSave = QStringLiteral("Не удаётся сохранить файл ") + target;
    if (const auto refused = refusalOfQuizTarget(toPath(target), BaseFileName)) {
        ShowMessage(fromPath(quizTargetRefusalText(*refused, Language::Russian)));
        return QuizSaved::Refused;
    }
    try {
        saveQuiz(quiz, toPath(target));
        return QuizSaved::Saved;
    } catch (const EFCreateError &failure) {
        *cannotSave = withFailureReason(*cannotSave, failure);
        return QuizSaved::CannotCreate;
    }
}

void TForm1::N5Click()
{
    if (!SaveDialog1.Execute())
        return;
    QString cannotSave;
    if (saveQuizAs(m_quizLines, SaveDialog1.FileName(), &cannotSave) == QuizSaved::CannotCreate)
        ShowMessage(cannotSave);
}

// The pane as it stands, after the host's sorting, numbering and editing.
void TForm1::N17Click()
{
    PrintQuizDialog dialog(Memo1->toPlainText().split(u'\n'), m_pdfDialog, BaseFileName, this);
    dialog.exec();
}

void TForm1::saveEventAsQuiz(const std::vector<Line> &readable)
{
    runGuarded([&] {
        if (!SaveDialog1.Execute())
            return;
        MemoryLineList lines;
        for (const Line &line : readable)
            lines.append(line);
        QString cannotSave;
        if (saveQuizAs(lines, SaveDialog1.FileName(), &cannotSave) == QuizSaved::CannotCreate)
            ShowMessage(cannotSave);
    });
}

// The history's questions go back to the base as the undo of a draw does: in one transaction
// recorded as a return, and a saved event is a quiz file like the quiz.
void TForm1::N18Click()
{
    if (m_server) {
        N18ClickOnServer();
        return;
    }
    HistoryActions actions;
    actions.returnToBase = [this](const std::string &drawId, const std::vector<Line> &stored) {
        std::optional<BaseFile::DrawReturn> back;
        runGuarded([&] {
            onBaseFile(
                [&](const LockWait &wait) { back = m_baseFile.returnDraw(drawId, &stored, wait); });
        });
        return back;
    };
    actions.saveAsQuiz = [this](const std::vector<Line> &readable) { saveEventAsQuiz(readable); };
    HistoryDialog dialog(m_baseFile.historyPath(), std::move(actions), this);
    dialog.exec();
}

// The preview judges against the base as this window last saw it; the adding itself judges
// again under the lock, over what others wrote meanwhile, and says what it did.
void TForm1::N19Click()
{
    if (!m_sourceDialog.Execute())
        return;
    const QString source = m_sourceDialog.FileName();
    // What is no file of text (a FIFO, a device) or too large for memory is refused before a
    // byte of it is read; the reading itself runs in the preview, off the window's thread.
    try {
        checkSource(toPath(source));
    } catch (const ESourceRefused &refusal) {
        ShowMessage(QStringLiteral("Не удаётся прочитать файл ") + source + QStringLiteral(": ") +
                    shownRefusal(refusal));
        return;
    } catch (const Exception &failure) {
        ShowMessage(QStringLiteral("Не удаётся открыть файл ") + source + QStringLiteral(": ") +
                    QString::fromLocal8Bit(failure.systemReason()));
        return;
    }

    if (m_server) {
        N19ClickOnServer(source);
        return;
    }
    ImportActions actions;
    actions.judge = [this](const std::vector<Line> &stored, BaseFile::Alike alike,
                           std::vector<BaseFile::AlikeTwin> *twins, const std::stop_token &stop) {
        return m_baseFile.additionsOf(stored, alike, twins, stop);
    };
    actions.askedCopies = [this] { return m_baseFile.askedCopiesUnwritten(); };
    actions.add = [this](const std::vector<Line> &stored, BaseFile::Alike alike) {
        std::optional<ImportActions::Added> added;
        runGuarded([&] {
            onBaseFile([&](const LockWait &wait) {
                ImportActions::Added made;
                made.counts = BaseFile::countAdditions(m_baseFile.addQuestions(
                    stored, wait, alike, nullptr, &made.askedCopiesTakenOut));
                added = std::move(made);
            });
        });
        return added;
    };
    ImportDialog dialog(source, std::move(actions), this);
    dialog.exec();
}

void TForm1::N12Click()
{
    close();
}

void TForm1::N7Click()
{
    drawFromBase(1);
}

void TForm1::drawBatch(int count)
{
    const BusyCursor busy(Memo1);
    drawFromBase(count);
}

// A draw command is one transaction on the base file: when it returns, its draws are on disk,
// and only then does the quiz show them. It is one step of the quiz pane's undo, which gives its
// questions back. A draw that cannot be written, or a base that became something start-up
// would refuse, changes nothing, and the user is told.
void TForm1::drawFromBase(int count)
{
    if (m_server) {
        // The server chooses among the questions left; the window never holds them.
        onBaseFile([&](const LockWait &wait) { putDrawInQuiz(m_server->draw(count, wait)); });
        return;
    }
    onBaseFile([&](const LockWait &wait) {
        MemoryLineList drawn;
        std::vector<Line> taken = m_baseFile.change(
            [&](LineList &base) {
                drawn = MemoryLineList();
                drawQuestions(base, drawn, m_random, count);
            },
            wait);
        const UndoStep step(Memo1);
        for (int i = 0; i < drawn.count(); ++i)
            m_quizLines.append(drawn.line(i));
        m_drawUndo.recordDraw(std::move(taken), m_baseFile.lastEventId());
    });
}

void TForm1::N51Click()
{
    drawBatch(5);
}

void TForm1::N101Click()
{
    drawBatch(10);
}

void TForm1::N201Click()
{
    drawBatch(20);
}

void TForm1::N401Click()
{
    drawBatch(40);
}

void TForm1::N3Click()
{
    ShowMessage(QStringLiteral("Количество строк: ") + QString::number(m_quizLines.count()));
}

// The count is of the file as it is now, others' changes included.
void TForm1::N16Click()
{
    if (m_server) {
        // The server counts; none of its questions comes here.
        std::int64_t left = 0;
        try {
            waitingForBase([&](const LockWait &wait) {
                settleLostDraw(wait);
                left = m_server->count(wait);
            });
        } catch (const EServerFailure &failure) {
            showServerFailure(failure, false);
            return;
        } catch (const EBaseWaitGivenUp &) {
            return;
        }
        ShowMessage(QStringLiteral("Количество строк в базе: ") + QString::number(left));
        return;
    }
    if (onBaseFile([this](const LockWait &wait) { m_baseFile.takeIn(wait); }))
        ShowMessage(QStringLiteral("Количество строк в базе: ") + QString::number(Memo2.count()));
}

void TForm1::N9Click()
{
    const UndoStep step(Memo1);
    sortByAnswerLengthAscending(m_quizLines);
}

void TForm1::N4Click()
{
    const UndoStep step(Memo1);
    sortByAnswerLengthDescending(m_quizLines);
}

void TForm1::N8Click()
{
    const UndoStep step(Memo1);
    numberLines(m_quizLines);
}

void TForm1::N14Click()
{
    const UndoStep step(Memo1);
    markLines(m_quizLines);
}

std::string TForm1::FoldText(std::string line) const
{
    return ::FoldText(line);
}

int TForm1::AnswerLength(std::string line) const
{
    return ::AnswerLength(line);
}

void TForm1::SwapLines(int a, int b)
{
    ::SwapLines(m_quizLines, a, b);
}

// The game reads the pane as it stands, after the host's sorting, numbering and editing, and
// changes nothing of it or of the base.
void TForm1::N21Click()
{
    if (m_game) {
        m_game->raise();
        return;
    }
    GameSession::Start start;
    start.quizLines = Memo1->toPlainText().split(u'\n');
    m_game = GameSession::start(std::move(start), this);
}

namespace {

// A server's history as a history file would hold it, for the history window: each event
// known by the server's own number, which a return takes, and a return naming its draw by it.
HistoryIndex historyIndexOf(std::vector<ListedHistoryEvent> events)
{
    std::unordered_map<std::string, std::string> handleOf;
    for (const ListedHistoryEvent &listed : events)
        if (!listed.event.id.empty())
            handleOf.emplace(listed.event.id, listed.handle);
    std::string bytes(historyHeader(NewHistoryFormat));
    for (ListedHistoryEvent &listed : events) {
        listed.event.id = listed.handle;
        if (const auto draw = handleOf.find(listed.event.returns); draw != handleOf.end())
            listed.event.returns = draw->second;
        bytes += formatHistoryEvent(listed.event);
    }
    HistoryIndex index;
    HistoryIndex::parse(std::move(bytes), index);
    return index;
}

} // namespace

void TForm1::N18ClickOnServer()
{
    HistoryActions actions;
    actions.readHistory = [this]() -> std::optional<HistoryIndex> {
        std::optional<HistoryIndex> index;
        runGuarded([&] {
            try {
                waitingForBase([&](const LockWait &wait) {
                    settleLostDraw(wait);
                    index = historyIndexOf(m_server->history(wait));
                });
            } catch (const EServerFailure &failure) {
                showServerFailure(failure, false);
            } catch (const EBaseWaitGivenUp &) {
            }
        });
        return index;
    };
    actions.returnToBase = [this](const std::string &drawId, const std::vector<Line> &stored) {
        std::optional<BaseFile::DrawReturn> back;
        runGuarded([&] {
            onBaseFile([&](const LockWait &wait) {
                BaseFile::DrawReturn made;
                try {
                    const ReturnedDraw returned = m_server->returnDraw(drawId, wait);
                    made.found = true;
                    made.returned.assign(stored.size(), false);
                    for (std::size_t i = 0; i < returned.returned.size() && i < stored.size(); ++i)
                        made.returned[i] = true;
                    made.returnedAlready = returned.returnedAlready;
                    made.drawnAgain = returned.drawnAgain;
                    made.drawnAgainAt = returned.drawnAgainAt;
                } catch (const EReturnRefused &) {
                    made.found = false;
                }
                back = std::move(made);
            });
        });
        return back;
    };
    actions.saveAsQuiz = [this](const std::vector<Line> &readable) { saveEventAsQuiz(readable); };
    HistoryDialog dialog({}, std::move(actions), this);
    dialog.exec();
}

// The server judges equal questions only: alike ones (folded alike) are not kept out, since
// the likeness index lives in the window's memory and the server's questions never come here.
void TForm1::N19ClickOnServer(const QString &source)
{
    ImportActions actions;
    const std::string conninfo = m_baseFileGiven;
    actions.judge = [conninfo](const std::vector<Line> &stored, BaseFile::Alike,
                               std::vector<BaseFile::AlikeTwin> *, const std::stop_token &) {
        // Off the window's thread: a connection of its own, not the window's.
        return questionBaseNamed(conninfo)->judgeImport(stored);
    };
    actions.askedCopies = [] { return 0; };
    actions.judgesAlike = false;
    actions.add = [this](const std::vector<Line> &stored, BaseFile::Alike) {
        std::optional<ImportActions::Added> added;
        runGuarded([&] {
            onBaseFile([&](const LockWait &wait) {
                ImportActions::Added made;
                made.counts = m_server->importQuestions(stored, wait);
                added = std::move(made);
            });
        });
        return added;
    };
    ImportDialog dialog(source, std::move(actions), this);
    dialog.exec();
}
