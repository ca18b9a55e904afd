/*
 * A two-page wizard that turns a spreadsheet or delimited text file into import parameters and a
 * message template for the personalised send. Page 1 judges the file by its extension. A workbook
 * is opened on a worker, and its sheet names fill the sheet box. On Next, the chosen sheet is
 * written on the worker to a temporary CSV, with per-mille progress, before page 2 opens on it. A
 * text file goes straight to page 2 with the typed separator. Page 2 offers the header's columns
 * as the number column and as placeholders, checks the template, and sets m_param and m_template,
 * which page 1 copies only when page 2 ends with kStepDone.
 */
#include "gui/sms/per_msg_import_dialog.h"

#include "contacts/import_mapping.h"
#include "core/string_table.h"
#include "gui/contacts/import_wnd_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/worker_progress.h"
#include "platform/msgbox.h"

#include "ui_per_msg_import1_dialog.h"
#include "ui_per_msg_import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// These are page 2's results. RunPage2 passes quit and done as the results that end the step, and
// only done copies the page's output.
constexpr int kStepBack = 1001;
constexpr int kStepQuit = 1002;
constexpr int kStepDone = 1003;
// Longest separator text the page takes.
constexpr int kMaxSeparator = 5;
// Longest message, in characters.
constexpr int kMaxTemplate = 500;

} // namespace

// ---- page 1 -----------------------------------------------------------------------

CDlgPerMSGImport::CDlgPerMSGImport(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgPerMSGImport>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->browse, &QPushButton::clicked, this, &CDlgPerMSGImport::OnBrowse);
    connect(m_ui->next, &QPushButton::clicked, this, &CDlgPerMSGImport::OnNext);
    // The bar stays hidden until a worker job runs; SetBusy shows and hides it.
    m_ui->conversionProgress->hide();
    ShowSheetsOrSeparator();
}

CDlgPerMSGImport::~CDlgPerMSGImport() {
    // The worker is stopped before the members its lambdas use, m_sheet and m_ui, are destroyed.
    m_job.Stop();
}

void CDlgPerMSGImport::OnBrowse() {
    // While a job runs, browsing is ignored, so m_sheet is not swapped under the worker.
    if (m_job.Running())
        return;
    const QString path =
        ChooseOpenFile(this, tr("Microsoft Excel文件(*.xls,*.xlsx,*.csv)|*.xls;*.xlsx;*.csv;|"));
    if (!path.isEmpty())
        TakeFile(path);
}

void CDlgPerMSGImport::TakeFile(const QString& path) {
    m_strPath = path;
    m_ui->path->setText(path);
    m_ui->path->end(false);
    m_bSpreadsheet = ImportFileKindOf(ImportFileExtension(path)) == ImportFileKind::Spreadsheet;
    // Any earlier workbook is closed before the new file is shown, so the sheet box is emptied at
    // once.
    m_sheet.Close();
    ShowSheetsOrSeparator();
    if (!m_bSpreadsheet)
        return;
    // The content decides what kind of workbook it is; a large one takes a
    // moment to open.
    RunOnWorker([this, path] { return m_sheet.Open(path); },
                [this](bool ok) {
                    if (!ok)
                        ReportUnreadableWorkbook(m_strPath, m_sheet.ErrorText());
                    ShowSheetsOrSeparator();
                },
                false);
}

void CDlgPerMSGImport::ShowSheetsOrSeparator() {
    const bool sheets = m_bSpreadsheet;
    m_ui->sheetLabel->setVisible(sheets);
    m_ui->sheet->setVisible(sheets);
    // The separator controls show only once a file is chosen and it is not a spreadsheet.
    m_ui->separatorLabel->setVisible(!sheets && !m_strPath.isEmpty());
    m_ui->separator->setVisible(!sheets && !m_strPath.isEmpty());
    m_ui->separatorHint->setVisible(!sheets && !m_strPath.isEmpty());
    m_ui->sheet->clear();
    // The box is refilled from the open workbook on every call, with the first sheet selected. An
    // unopened workbook leaves the box empty, and OnNext then refuses to go on.
    if (sheets && m_sheet.IsOpen()) {
        m_ui->sheet->addItems(m_sheet.SheetNames());
        m_ui->sheet->setCurrentIndex(m_ui->sheet->count() > 0 ? 0 : -1);
    }
}

void CDlgPerMSGImport::OnNext() {
    if (m_job.Running())
        return;
    if (m_strPath.isEmpty()) {
        ShowMessageBox(LoadStr(204), mb::Ok | mb::IconWarning);
        return;
    }
    if (m_bSpreadsheet) {
        const QString sheet = m_ui->sheet->currentText();
        if (sheet.isEmpty()) {
            ShowMessageBox(LoadStr(205), mb::Ok | mb::IconWarning);
            return;
        }
        // Always from the workbook the user chose, so going back and on
        // again writes the same sheet again.
        const QString csvPath = ExcelTempCsvPath();
        // Any earlier CSV at that path is removed before the sheet is written again.
        QFile::remove(csvPath);
        RunOnWorker(
            [this, path = m_strPath, sheet, csvPath] {
                // A workbook closed since page 1, or never opened, is opened again on the worker.
                // The save reports progress through a queued callback and checks the job's stop
                // flag.
                const bool ok =
                    (m_sheet.IsOpen() || m_sheet.Open(path)) &&
                    m_sheet.SaveSheetAsCsv(sheet, csvPath,
                                           QueuedPermilleProgress(
                                               this,
                                               [this](int permille) {
                                                   // Progress that arrives after the job has ended is
                                                   // ignored.
                                                   if (m_job.Running())
                                                       m_ui->conversionProgress->setValue(permille);
                                               },
                                               m_job.StopFlag()));
                // The error text travels to the main-thread callback in a member, because that
                // callback receives only the bool.
                m_workerError = ok ? QString() : m_sheet.ErrorText();
                return ok;
            },
            [this, csvPath](bool ok) {
                if (!ok) {
                    ReportUnreadableWorkbook(m_strPath, m_workerError);
                    return;
                }
                // The written sheet is a CSV file at ",".
                RunPage2(csvPath, QString());
            },
            true);
        return;
    }
    const QString separator = m_ui->separator->text();
    // A separator of 6 or more characters is refused; anything shorter, including an empty one,
    // goes to page 2 as typed.
    if (separator.size() > kMaxSeparator) {
        ShowMessageBox(LoadStr(249), mb::Ok | mb::IconWarning);
        return;
    }
    RunPage2(m_strPath, separator);
}

void CDlgPerMSGImport::RunPage2(const QString& sourcePath, const QString& separator) {
    // The header as the reader will see it, so every placeholder page 2
    // offers is one the reader finds.
    QStringList columns;
    // When the header cannot be read, the result is reported and page 2 is not opened.
    if (!ReportCsvHeaderResult(ReadPerMsgHeader(sourcePath, separator, columns)))
        return;
    m_columns = columns;
    CDlgPerMSGImport1 page(m_columns, this);
    page.m_strPath = sourcePath;
    page.m_strSeparator = separator;
    page.m_strSheet = m_bSpreadsheet ? m_ui->sheet->currentText() : QString();
    // The sheet index is one-based, so the first sheet is 1; a text file gets 0.
    page.m_nSheetIndex = m_bSpreadsheet ? m_ui->sheet->currentIndex() + 1 : 0;
    // Any result other than kStepDone leaves m_param and m_template as they were.
    if (RunWizardStep(*this, page, {kStepQuit, kStepDone}) == kStepDone) {
        m_param = page.ImportParam();
        m_template = page.Template();
    }
}

void CDlgPerMSGImport::RunOnWorker(std::function<bool()> work, std::function<void(bool)> then,
                                   bool showsProgress) {
    SetBusy(true, showsProgress);
    // The wrapper clears busy before running `then`, so the controls are enabled again when the
    // continuation, such as page 2, runs.
    m_job.Run(std::move(work), [this, then = std::move(then)](bool ok) {
        SetBusy(false, false);
        then(ok);
    });
}

void CDlgPerMSGImport::SetBusy(bool busy, bool showsProgress) {
    // Without figures (opening a workbook) the bar just shows that work goes on.
    m_ui->conversionProgress->setRange(0, showsProgress ? 1000 : 0);
    m_ui->conversionProgress->setValue(0);
    m_ui->conversionProgress->setVisible(busy);
    m_ui->browse->setEnabled(!busy);
    m_ui->sheet->setEnabled(!busy);
    m_ui->next->setEnabled(!busy);
}

void CDlgPerMSGImport::reject() {
    done(IDCANCEL);
}

void CDlgPerMSGImport::done(int result) {
    // Esc or a "quit" while the worker runs stops it first.
    m_job.Stop();
    QDialog::done(result);
}

// ---- page 2 -----------------------------------------------------------------------

CDlgPerMSGImport1::CDlgPerMSGImport1(const QStringList& columns, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgPerMSGImport1>()), m_columns(columns) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    for (const QString& column : m_columns) {
        // An empty header name gets a visible label but keeps its index, so placeholders still
        // match the columns.
        const QString shown = column.isEmpty() ? tr("NULL字段名为空") : column;
        m_ui->numberColumn->addItem(shown);
        m_ui->insertField->addItem(shown);
    }
    // This last entry, at index m_columns.size(), inserts every column's placeholder.
    m_ui->insertField->addItem(tr("全部字段"));
    // No number column is chosen at first, and OnFinish refuses until one is.
    m_ui->numberColumn->setCurrentIndex(-1);
    m_ui->insertField->setCurrentIndex(-1);
    connect(m_ui->insertField, &QComboBox::activated, this, &CDlgPerMSGImport1::OnInsertField);
    connect(m_ui->finish, &QPushButton::clicked, this, &CDlgPerMSGImport1::OnFinish);
    connect(m_ui->back, &QPushButton::clicked, this, &CDlgPerMSGImport1::OnBack);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgPerMSGImport1::reject);
}

CDlgPerMSGImport1::~CDlgPerMSGImport1() = default;

void CDlgPerMSGImport1::OnInsertField(int index) {
    // Valid indices run from 0 to the column count; the count itself is the all-fields entry.
    if (index < 0 || index > m_columns.size())
        return;
    QString text;
    if (index == m_columns.size()) {
        // All placeholders are appended in column order with nothing between them, so three
        // columns give three placeholders back to back.
        for (int k = 0; k < m_columns.size(); ++k)
            text += ImportColumnPlaceholder(k, m_columns[k]);
    } else {
        text = ImportColumnPlaceholder(index, m_columns[index]);
    }
    QPlainTextEdit* message = m_ui->message;
    QTextCursor cursor = message->textCursor();
    // Placeholders always go at the end of the message, not at the cursor.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    message->setTextCursor(cursor);
    // The list is a set of fields to insert, not a choice kept: shown empty
    // again, it opens the same way next time, where the same field can be
    // chosen once more.
    m_ui->insertField->setCurrentIndex(-1);
}

void CDlgPerMSGImport1::OnFinish() {
    // The column is one-based for PERMSG_IMPORT_PARAM: the first column is 1, and no selection
    // gives 0.
    const int numberColumn = m_ui->numberColumn->currentIndex() + 1;
    if (m_ui->numberColumn->currentText().isEmpty()) {
        ShowMessageBox(LoadStr(148), mb::Ok | mb::IconWarning);
        return;
    }
    // The trimmed text is what gets measured and kept as the template.
    const QString text = m_ui->message->toPlainText().trimmed();
    if (text.isEmpty()) {
        ShowMessageBox(LoadStr(151), mb::Ok | mb::IconWarning);
        return;
    }
    // The limit counts QString characters, which are UTF-16 code units.
    if (text.size() > kMaxTemplate) {
        ShowMessageBox(LoadStr(152), mb::Ok | mb::IconWarning);
        return;
    }
    // A mass send cannot be taken back: a placeholder naming no column stops
    // here, before any row is made.
    std::vector<int> columns;
    QString unknown;
    if (!ResolveImportColumns(text, m_columns, &columns, &unknown)) {
        ShowMessageBox(PerMsgUnknownFieldText(unknown), mb::Ok | mb::IconWarning);
        return;
    }
    // The parameters are reset first, so no field from an earlier finish survives.
    m_param = PERMSG_IMPORT_PARAM();
    m_param.signature = m_ui->sign->isChecked() ? 1 : 0;
    m_param.filePath = m_strPath;
    m_param.separator = m_strSeparator;
    m_param.sheetName = m_strSheet;
    m_param.excelSheetIndex = m_nSheetIndex;
    m_param.numberColumn = numberColumn;
    m_template = text;
    done(kStepDone);
}

void CDlgPerMSGImport1::OnBack() {
    done(kStepBack);
}

void CDlgPerMSGImport1::reject() {
    // A quit of the program asks nothing: nobody may be there to answer.
    if (QuitRequested()) {
        done(kStepQuit);
        return;
    }
    // Otherwise closing goes through ConfirmExit, which decides whether the page ends.
    ConfirmExit(this);
}
