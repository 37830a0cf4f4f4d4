// SPDX-License-Identifier: GPL-3.0-or-later
// "Добавить вопросы": what adding a source file's questions to the base would do, before it is
// done. The source is read in the format and encoding found (both can be changed, the preview
// following), and the window shows how many questions would be added, how many the base holds
// already, how many were asked before, the problems by line, the questions left out as alike to
// others (likeness/foldedquestion.h) beside their twins, and the first questions as they will
// read. Alike questions are added only where the user says so. Reading a large source takes a
// while, so it runs off the window's thread, and the window stays usable (and can be cancelled)
// meanwhile.
#pragma once

#include "files/basefile.h"
#include "import/importsource.h"

#include <QDialog>
#include <QFutureWatcher>
#include <functional>
#include <memory>
#include <optional>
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
    // `twins`. Called off the window's thread, while the dialog is open.
    using Judge = std::function<std::vector<BaseFile::Addition>(
        const std::vector<Line> &stored, BaseFile::Alike alike,
        std::vector<BaseFile::AlikeTwin> *twins)>;
    Judge judge;
    // Adds them in one transaction; what became of each, or nothing where the change was not
    // made (the window has told the user why).
    std::function<std::optional<std::vector<BaseFile::Addition>>(const std::vector<Line> &stored,
                                                                 BaseFile::Alike alike)>
        add;
};

// One reading of the source, judged against the base.
struct ImportPreview
{
    ImportedSource source;
    std::vector<Line> stored; // the questions as base lines, in the source's order
    std::vector<BaseFile::Addition> additions;
    BaseFile::AdditionCounts counts; // of `additions`
    BaseFile::Alike alike = BaseFile::Alike::KeptOut;
    std::vector<BaseFile::AlikeTwin> twins; // the questions kept out as alike to others
};

// A problem as the window says it: "строка 12: нет ответа".
QString shownProblem(const ImportProblem &problem);
// A question kept out as alike to another, with both texts: "строка 7: «…» — как вопрос из
// базы: «…»".
QString shownTwin(const ImportPreview &preview, const BaseFile::AlikeTwin &twin);

class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // How many questions the preview shows, and how many of those kept out as alike.
    static constexpr int shownQuestions = 20;
    static constexpr int shownTwins = 500;

    ImportDialog(std::string sourceBytes, QString sourceName, ImportActions actions,
                 QWidget *parent = nullptr);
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

signals:
    // A reading has ended and its preview is shown.
    void previewShown();

private:
    void start(SourceFormat format, SourceEncoding encoding);
    void choiceChanged();
    void showPreview(std::shared_ptr<ImportPreview> preview);
    void waitForReadings();
    void addQuestions();

    std::shared_ptr<const std::string> m_bytes;
    ImportActions m_actions;
    std::shared_ptr<ImportPreview> m_preview;
    QFutureWatcher<std::shared_ptr<ImportPreview>> m_reading;
    // Readings the user left for a newer one still use the base's judgement: they are waited
    // for before the base is changed and before the dialog goes.
    QList<QFuture<std::shared_ptr<ImportPreview>>> m_started;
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
