// SPDX-License-Identifier: GPL-3.0-or-later
// "Добавить вопросы": what adding a source file's questions to the base would do, before it is
// done. The source is read in the format and encoding found (both can be changed, the preview
// following), and the window shows how many questions would be added, how many the base holds
// already, how many were asked before, the problems by line and the first questions as they will
// read. Reading a large source takes a while, so it runs off the window's thread, and the window
// stays usable (and can be cancelled) meanwhile.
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

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// What the dialog asks of the window that owns the base.
struct ImportActions
{
    // What adding these stored lines would do, judged against the base as the window last saw
    // it. Called off the window's thread, while the dialog is open.
    using Judge = std::function<std::vector<BaseFile::Addition>(const std::vector<Line> &stored)>;
    Judge judge;
    // Adds them in one transaction; what became of each, or nothing where the change was not
    // made (the window has told the user why).
    std::function<std::optional<std::vector<BaseFile::Addition>>(const std::vector<Line> &stored)>
        add;
};

// One reading of the source, judged against the base.
struct ImportPreview
{
    ImportedSource source;
    std::vector<Line> stored; // the questions as base lines, in the source's order
    std::vector<BaseFile::Addition> additions;
    BaseFile::AdditionCounts counts; // of `additions`
};

// A problem as the window says it: "строка 12: нет ответа".
QString shownProblem(const ImportProblem &problem);

class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // How many questions the preview shows.
    static constexpr int shownQuestions = 20;

    ImportDialog(std::string sourceBytes, QString sourceName, ImportActions actions,
                 QWidget *parent = nullptr);
    ~ImportDialog() override;

    // The preview shown, once a reading has ended; nothing while one runs.
    const ImportPreview *preview() const { return m_preview.get(); }
    // Whether a reading runs.
    bool reading() const { return m_reading.isRunning(); }
    // Reads the source again in this format and encoding, as the combo boxes do.
    void readAs(SourceFormat format, SourceEncoding encoding);

    QComboBox *formatBox() const { return m_formatBox; }
    QComboBox *encodingBox() const { return m_encodingBox; }
    QLabel *countsLabel() const { return m_counts; }
    QListWidget *problemsList() const { return m_problems; }
    QListWidget *questionsList() const { return m_questions; }
    QPushButton *addButton() const { return m_addButton; }

signals:
    // A reading has ended and its preview is shown.
    void previewShown();

private:
    void start(SourceFormat format, SourceEncoding encoding);
    void comboChanged();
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
    QListWidget *m_questions;
    QPushButton *m_addButton;
};
