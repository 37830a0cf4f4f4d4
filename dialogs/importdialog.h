// SPDX-License-Identifier: GPL-3.0-or-later
// "Добавить вопросы": what adding a source file's questions to the base would do, before it is
// done. The source is read in the format and encoding found (both can be changed, the preview
// following), and the window shows how many questions would be added, how many the base holds
// already, how many were asked before, the problems by line, the questions left out as alike to
// others (likeness/foldedquestion.h) beside their twins, and the first questions as they will
// read. Alike questions are added only where the user says so. Reading a large source takes a
// while, so it runs off the window's thread, the file's own reading included, and the window
// stays usable meanwhile; "Отмена" gives a reading up at once.
#pragma once

#include "files/basefile.h"
#include "files/sourcefile.h"
#include "import/importsource.h"

#include <QDialog>
#include <QFutureWatcher>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// What the dialog asks of the window that owns the base.
struct ImportActions
{
    // What adding these stored lines would do, judged against the base as the window last saw
    // it, with the alike ones kept out or added as `alike` says, and those kept out listed in
    // `twins`. Called off the window's thread, while the dialog is open and never after; gives
    // up where `stop` is asked for (Stopped), as when the user cancels.
    using Judge = std::function<std::vector<BaseFile::Addition>(
        const std::vector<Line> &stored, BaseFile::Alike alike,
        std::vector<BaseFile::AlikeTwin> *twins, const std::stop_token &stop)>;
    Judge judge;
    // How many copies of asked questions the base's file holds that adding would take out.
    std::function<int()> askedCopies;
    struct Added
    {
        BaseFile::AdditionCounts counts; // what became of them
        int askedCopiesTakenOut = 0;
    };
    // Adds them in one transaction; nothing where the change was not made (the window has told
    // the user why).
    std::function<std::optional<Added>(const std::vector<Line> &stored, BaseFile::Alike alike)> add;
    // Whether the base keeps alike questions out at all (a server's keeps out equal ones only):
    // where it does not, the choice to add them is not offered.
    bool judgesAlike = true;
};

// One reading of the source, judged against the base.
struct ImportPreview
{
    ImportedSource source;
    std::vector<Line> stored; // the questions as base lines, in the source's order
    std::vector<BaseFile::Addition> additions;
    BaseFile::AdditionCounts counts; // of `additions`
    int askedCopies = 0;             // copies of asked questions adding takes out of the base
    BaseFile::Alike alike = BaseFile::Alike::KeptOut;
    std::vector<BaseFile::AlikeTwin> twins; // the questions kept out as alike to others
};

// A problem as the window says it: "строка 12: нет ответа".
QString shownProblem(const ImportProblem &problem);
// Why a source is refused, as the window says it: "это не файл, а канал (FIFO)".
QString shownRefusal(const ESourceRefused &refusal);
// A question kept out as alike to another, with both texts: "строка 7: «…» — как вопрос из
// базы: «…»".
QString shownTwin(const ImportPreview &preview, const BaseFile::AlikeTwin &twin);

class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // How many questions the preview shows, and how many of those kept out as alike.
    static constexpr int shownQuestions = 20;
    // How many problems it lists; a source of millions of lines without answers says the rest's
    // number.
    static constexpr int shownProblems = 1000;
    static constexpr int shownTwins = 500;

    // A source already read.
    ImportDialog(std::string sourceBytes, QString sourceName, ImportActions actions,
                 QWidget *parent = nullptr);
    // A source file, read off the window's thread; one that is no regular file or too large is
    // refused there too (the window checks first, see checkSource).
    ImportDialog(QString sourcePath, ImportActions actions, QWidget *parent = nullptr);
    ~ImportDialog() override;

    // The preview shown, once a reading has ended; nothing while one runs.
    const ImportPreview *preview() const { return m_preview.get(); }
    // Whether a reading runs.
    bool reading() const { return m_reading.isRunning(); }
    // Reads the source again in this format and encoding, as the combo boxes do.
    void readAs(SourceFormat format, SourceEncoding encoding);
    // Judges the source again with alike questions added or not, as the check box does.
    void addAlike(bool add);

    QComboBox *formatBox() const { return m_formatBox; }
    QComboBox *encodingBox() const { return m_encodingBox; }
    QLabel *countsLabel() const { return m_counts; }
    QListWidget *problemsList() const { return m_problems; }
    QListWidget *alikeList() const { return m_alike; }
    QCheckBox *addAlikeBox() const { return m_addAlike; }
    QListWidget *questionsList() const { return m_questions; }
    QPushButton *addButton() const { return m_addButton; }

    // The source's bytes and the judging of its questions, shared with the readings off the
    // window's thread (importdialog.cpp).
    struct Source;
    struct Reading
    {
        std::shared_ptr<ImportPreview> preview; // none where it failed or was given up
        QString failure;                        // why it failed
    };

signals:
    // A reading has ended and its preview is shown.
    void previewShown();
    // A reading has failed: the source could not be read.
    void readingFailed(const QString &why);

private:
    ImportDialog(std::shared_ptr<Source> source, QString sourceName, ImportActions actions,
                 QWidget *parent);
    void start(SourceFormat format, SourceEncoding encoding);
    void choiceChanged();
    void showReading(Reading reading);
    // Lets the preview shown go, freed off the window's thread.
    void letPreviewGo();
    void showPreview(std::shared_ptr<ImportPreview> preview);
    // Gives up every reading and waits until none judges against the base any more; what they
    // read is let go off the window's thread.
    void stopReadings();
    void addQuestions();

    std::shared_ptr<Source> m_source;
    ImportActions m_actions;
    std::shared_ptr<ImportPreview> m_preview;
    QFutureWatcher<void> m_reading;
    int m_readings = 0; // how many were started: the newest's number
    // Each reading's stop: one left for a newer one is given up.
    std::vector<std::stop_source> m_stops;
    QComboBox *m_formatBox;
    QComboBox *m_encodingBox;
    QProgressBar *m_progress;
    QLabel *m_counts;
    QLabel *m_problemsLabel;
    QListWidget *m_problems;
    QLabel *m_alikeLabel;
    QListWidget *m_alike;
    QCheckBox *m_addAlike;
    QListWidget *m_questions;
    QPushButton *m_addButton;
};
