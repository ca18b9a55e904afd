/*
 * Runs the import wizard's first window. It settles on a source, either a file (browsed, dropped
 * or typed) or a table behind an ODBC connection. It reads that source's column names into
 * m_columns and hands them to the next step, which runs modally in this window's place. A
 * spreadsheet goes through m_sheet on the worker owned by m_job twice: once to open it and list
 * its sheets, then to write the chosen sheet to a temporary CSV that later steps read as a CSV
 * import. While the job runs, SetBusy locks the source controls and Next, and browsing, dropping
 * and Next return early.
 */
#include "gui/contacts/import_wnd_dialog.h"

#include "contacts/contact_import.h"
#include "contacts/csv_reader.h"
#include "contacts/import_mapping.h"
#include "core/log.h"
#include "core/odbc_reader.h"
#include "core/string_table.h"
#include "gui/contacts/import2_dialog.h"
#include "gui/contacts/import3_dialog.h"
#include "gui/contacts/odbc_source_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/worker_progress.h"
#include "platform/msgbox.h"

#include "ui_import_wnd_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

namespace {

// The context "CDlgImportWND" is the class's own tr() context, so these free functions share its
// translations.
QString TrImportWizard(const char* text) {
    return QCoreApplication::translate("CDlgImportWND", text);
}

void ShowDatabaseError(const QString& error) {
    // Every "%s" in the translated text is replaced by the driver's error text.
    ShowMessageBox(TrImportWizard("连接数据库异常!\r\n错误信息:%s").replace(QLatin1String("%s"), error),
                   mb::Ok);
}

} // namespace

// Each failure is told to the user as a warning and yields false; only Ok lets the caller go on.
bool ReportCsvHeaderResult(CsvHeaderResult result) {
    switch (result) {
    case CsvHeaderResult::Ok:
        return true;
    case CsvHeaderResult::CannotOpen:
        ShowMessageBox(TrImportWizard("打开文件失败"), mb::Ok | mb::IconWarning);
        break;
    case CsvHeaderResult::Utf16:
        ShowMessageBox(TrImportWizard("不支持UTF-16编码的文件,请另存为UTF-8或ANSI编码后再导入."),
                       mb::Ok | mb::IconWarning);
        break;
    case CsvHeaderResult::Unreadable:
        ShowMessageBox(TrImportWizard("无法读取文件的列名."), mb::Ok | mb::IconWarning);
        break;
    }
    return false;
}

void ReportUnreadableWorkbook(const QString& path, const QString& why) {
    // Path and reason pass through LogEscape before they are joined into the log line.
    LogWrite(g_logRun, "ERROR,读取表格文件失败: " + LogEscape(path) + ": " + LogEscape(why));
    ShowMessageBox(TrImportWizard("无法读取该表格文件,无法导入!"), mb::Ok | mb::IconWarning);
}

CDlgImportWND::CDlgImportWND(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CDlgImportWND>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->fileMode, &QRadioButton::clicked, this, &CDlgImportWND::OnChooseFile);
    connect(m_ui->databaseMode, &QRadioButton::clicked, this, &CDlgImportWND::OnChooseDatabase);
    connect(m_ui->browse, &QPushButton::clicked, this, &CDlgImportWND::OnBrowse);
    connect(m_ui->next, &QPushButton::clicked, this, &CDlgImportWND::OnNext);
    connect(m_ui->formatDates, &QCheckBox::toggled, this, [this](bool on) { m_bFormatDates = on; });
    // File mode at the start: no sheet until a spreadsheet is chosen.
    OnChooseFile();
}

CDlgImportWND::~CDlgImportWND() {
    // StopWorker waits for the job, so a conversion is no longer writing the copy when it is
    // removed.
    StopWorker();
    // The sheet's copy holds every imported contact: it goes with the
    // import, whether that succeeded, failed or was cancelled.
    if (!m_tempCsv.isEmpty())
        QFile::remove(m_tempCsv);
}

// ---- the source ---------------------------------------------------------------

void CDlgImportWND::OnChooseFile() {
    m_ui->tableLabel->hide();
    m_ui->table->hide();
    m_ui->path->show();
    m_ui->browse->show();
    // The sheet controls come back only for a spreadsheet already taken; the list keeps its
    // earlier entries.
    m_ui->sheetLabel->setVisible(m_bSpreadsheet != 0);
    m_ui->sheet->setVisible(m_bSpreadsheet != 0);
}

void CDlgImportWND::OnChooseDatabase() {
    m_ui->tableLabel->show();
    m_ui->table->show();
    m_ui->path->hide();
    m_ui->browse->hide();
    m_ui->sheetLabel->hide();
    m_ui->sheet->hide();
    // Each switch to database mode asks for the connection again.
    ListDatabaseTables();
}

void CDlgImportWND::OnBrowse() {
    // TakeFile closes m_sheet, which only the worker may touch while it runs.
    if (m_job.Running())
        return;
    const QString path = ChooseOpenFile(
        this,
        tr("所有文件(*.xls,*.xlsx,*.txt,*.csv,*.htm,*.html)|*.xls;*.xlsx;*.txt;*.csv;*.htm;*.html|"
           "Microsoft Excel文件(*.xls,*.xlsx)|*.xls;*.xlsx;|文本文件(*.txt)|*.txt;|CSV文件(*.csv)|*.csv;|"
           "网页文件(*.htm,*.html)|*.htm;*.html;||"));
    // A cancelled choice (empty path) keeps the current file.
    if (!path.isEmpty())
        TakeFile(path);
}

void CDlgImportWND::OnDropFiles(const QStringList& paths) {
    if (m_job.Running() || paths.isEmpty())
        return;
    // Several files are refused as a whole, before any of them is looked at.
    if (paths.size() > 1) {
        ShowMessageBox(LoadStr(208), mb::Ok | mb::IconError);
        return;
    }
    const QString& path = paths.front();
    // A URL that names no local file reaches here as an empty path and is refused like an unknown
    // extension; the earlier file is cleared as well.
    if (path.isEmpty() || ImportFileKindOf(ImportFileExtension(path)) == ImportFileKind::Other) {
        ShowMessageBox(LoadStr(209), mb::Ok | mb::IconError);
        ClearFile();
        m_ui->path->setFocus();
        return;
    }
    TakeFile(path);
}

void CDlgImportWND::TakeTypedPath(const QString& typed) {
    const QFileInfo info(typed);
    // The text must name an existing regular file (a directory is refused); the box keeps the text
    // so it can be corrected.
    if (!info.isFile()) {
        ShowMessageBox(tr("文件不存在：%1").arg(typed), mb::Ok | mb::IconWarning);
        m_ui->path->setFocus();
        return;
    }
    if (ImportFileKindOf(ImportFileExtension(typed)) == ImportFileKind::Other) {
        ShowMessageBox(LoadStr(209), mb::Ok | mb::IconError);
        m_ui->path->setFocus();
        return;
    }
    // The absolute path goes into both m_strPath and the box, so when OnNext runs again the two
    // match and it goes on to its checks instead of taking the file anew. Example: typed "a.csv"
    // becomes "/data/a.csv" in both.
    TakeFile(info.absoluteFilePath(), [this] { OnNext(); });
}

void CDlgImportWND::TakeFile(const QString& path, std::function<void()> then) {
    m_strPath = path;
    m_ui->path->setText(path);
    m_ui->path->end(false);
    m_strExt = ImportFileExtension(path);
    const ImportFileKind kind = ImportFileKindOf(m_strExt);
    // Both flags come from the extension alone; a file that is neither is later imported by the
    // numbers step.
    m_bSpreadsheet = kind == ImportFileKind::Spreadsheet ? 1 : 0;
    m_bCsv = kind == ImportFileKind::Csv ? 1 : 0;
    // A workbook left open from an earlier choice is closed before the new file is looked at.
    m_sheet.Close();
    if (!m_bSpreadsheet) {
        // Not a spreadsheet: ListSheets hides and empties the sheet list, and `then` runs at once.
        ListSheets();
        if (then)
            then();
        return;
    }
    // The content decides what kind of workbook it is; a large one takes a
    // moment to open.
    ListSheets();
    RunOnWorker([this, path] { return m_sheet.Open(path); },
                [this, then = std::move(then)](bool ok) {
                    if (!ok)
                        ReportUnreadableWorkbook(m_strPath, m_sheet.ErrorText());
                    // Refilled whether or not the open worked. With three sheets nothing is chosen
                    // and `then` does not run; with one, index 0 is chosen and it does.
                    ListSheets();
                    // Among several sheets the user picks one first.
                    if (ok && then && m_ui->sheet->currentIndex() >= 0)
                        then();
                },
                false);
}

void CDlgImportWND::ClearFile() {
    m_ui->path->clear();
    m_strPath.clear();
    m_strExt.clear();
    m_bSpreadsheet = 0;
    m_bCsv = 0;
    m_sheet.Close();
    ListSheets();
}

void CDlgImportWND::ListSheets() {
    // The controls show only for a spreadsheet while file mode is on.
    const bool show = m_bSpreadsheet != 0 && m_ui->fileMode->isChecked();
    m_ui->sheetLabel->setVisible(show);
    m_ui->sheet->setVisible(show);
    QComboBox* sheets = m_ui->sheet;
    sheets->clear();
    if (m_bSpreadsheet && m_sheet.IsOpen())
        sheets->addItems(m_sheet.SheetNames());
    // One sheet is the only choice; among several the user picks.
    sheets->setCurrentIndex(sheets->count() == 1 ? 0 : -1);
}

void CDlgImportWND::ListDatabaseTables() {
    CDlgOdbcSource source(this);
    // A cancelled source dialog keeps the earlier tables and connection.
    if (RunModal(source) != QDialog::Accepted)
        return;
    const QString connect = source.ConnectString();
    OdbcReader reader;
    std::vector<std::string> names;
    // Either failure keeps the earlier list and m_strConnect; the driver's last error is shown.
    if (!reader.open(connect) || !reader.tableNames(names)) {
        ShowDatabaseError(reader.lastError());
        return;
    }
    // The list and the connection it came from change together.
    m_strConnect = connect;
    m_ui->table->clear();
    for (const std::string& name : names)
        m_ui->table->addItem(QString::fromStdString(name));
    // No table is preselected, so Next asks for one first.
    m_ui->table->setCurrentIndex(-1);
}

bool CDlgImportWND::ReadDatabaseColumns() {
    // Cleared first, so a failure leaves no columns from an earlier source.
    m_columns.clear();
    OdbcReader reader;
    std::vector<std::string> names;
    // The connection is opened anew from m_strConnect for the table shown in the list.
    if (!reader.open(m_strConnect) || !reader.columnNames(m_ui->table->currentText().toStdString(), names)) {
        ShowDatabaseError(reader.lastError());
        return false;
    }
    for (const std::string& name : names)
        m_columns << QString::fromStdString(name);
    return true;
}

bool CDlgImportWND::ReadCsvHeader(const QString& csvPath) {
    QStringList columns;
    // The leading :: calls the free reader from csv_reader.h, not this member of the same name;
    // the columns are replaced only when the header was read.
    if (!ReportCsvHeaderResult(::ReadCsvHeader(csvPath, columns)))
        return false;
    m_columns = columns;
    return true;
}

// ---- the next step ----------------------------------------------------------------

void CDlgImportWND::OnNext() {
    if (m_job.Running())
        return;
    const bool fileMode = m_ui->fileMode->isChecked();
    // The box takes a typed path as well as a browsed one.
    if (const QString typed = m_ui->path->text().trimmed(); fileMode && typed != m_strPath) {
        if (!typed.isEmpty()) {
            TakeTypedPath(typed);
            return;
        }
        ClearFile();
    }
    // The checks run in this order, each stopping Next with its own message: no file, no table, no
    // sheet.
    if (fileMode && m_strPath.isEmpty()) {
        ShowMessageBox(LoadStr(204), mb::Ok | mb::IconWarning);
        return;
    }
    if (!fileMode && m_ui->table->currentText().isEmpty()) {
        ShowMessageBox(LoadStr(205), mb::Ok | mb::IconWarning);
        return;
    }
    if (fileMode && m_bSpreadsheet && m_ui->sheet->currentText().isEmpty()) {
        ShowMessageBox(LoadStr(206), mb::Ok | mb::IconWarning);
        return;
    }
    // A database goes straight to the mapping step with no source path.
    if (!fileMode) {
        m_nImportMode = kImportDatabase;
        if (ReadDatabaseColumns())
            RunMappingStep(QString());
        return;
    }
    if (m_bSpreadsheet) {
        // This mode gives way to the CSV mode once the conversion succeeds.
        m_nImportMode = kImportSpreadsheet;
        StartConversion(m_ui->sheet->currentText());
        return;
    }
    // A file that is neither spreadsheet nor CSV skips reading columns and the mapping step.
    if (!m_bCsv) {
        RunNumbersStep();
        return;
    }
    m_nImportMode = kImportCsv;
    // A CSV file is read in place, and its own path is handed on.
    if (ReadCsvHeader(m_strPath))
        RunMappingStep(m_strPath);
}

void CDlgImportWND::RunMappingStep(const QString& sourcePath) {
    CDlgImport2 step(&m_columns, m_nImportMode, this);
    step.m_nGroupId = m_nGroupId;
    step.m_strPath = sourcePath;
    // Only a converted sheet has cells that could not be read.
    if (sourcePath == ExcelTempCsvPath())
        step.m_pUnreadable = &m_unreadable;
    // The connection and table go on only for a database; a file import hands on empty strings.
    step.m_strConnect = m_nImportMode == kImportDatabase ? m_strConnect : QString();
    step.m_strTable = m_nImportMode == kImportDatabase ? m_ui->table->currentText() : QString();
    step.m_bFormatDates = m_bFormatDates;
    step.m_nCallerValue = m_nCallerValue;
    // Only quit and done are passed to RunWizardStep; back (1001) is not among them.
    RunWizardStep(*this, step, {kImportStepQuit, kImportStepDone});
}

void CDlgImportWND::RunNumbersStep() {
    m_nImportMode = kImportNumbers;
    // The numbers step opens the import's last window directly, with the group and the file but no
    // column map.
    CDlgImport3 step(this);
    step.m_nDefaultGroupId = m_nGroupId;
    step.m_strPath = m_strPath;
    step.m_nImportMode = kImportNumbers;
    step.m_nCallerValue = m_nCallerValue;
    RunWizardStep(*this, step, {kImportStepQuit, kImportStepDone});
}

// ---- the worker -----------------------------------------------------------------------

void CDlgImportWND::StartConversion(const QString& sheet) {
    const QString csvPath = ExcelTempCsvPath();
    // An earlier copy at the same path goes before the worker writes a new one; m_tempCsv records
    // it so the destructor removes it.
    QFile::remove(csvPath);
    m_tempCsv = csvPath;
    // Always from the workbook the user chose, so going back and on again
    // converts the same sheet again.
    RunOnWorker(
        [this, path = m_strPath, sheet, csvPath] {
            // m_sheet was closed after the last conversion, so going back and on again reopens it
            // from the captured path. Progress reaches the window queued, in thousandths, and the
            // job's stop flag can cut the save short.
            const bool ok =
                (m_sheet.IsOpen() || m_sheet.Open(path)) &&
                m_sheet.SaveSheetAsCsv(
                    sheet, csvPath,
                    QueuedPermilleProgress(
                        this, [this](int permille) { OnWorkerProgress(permille); }, m_job.StopFlag()));
            // Written here on the worker and read by the completion callback; after a failure no
            // unreadable cells remain from an earlier run.
            m_workerError = ok ? QString() : m_sheet.ErrorText();
            m_unreadable = ok ? m_sheet.UnreadableCells() : std::vector<UnreadableCell>();
            // The workbook is read again from its path the next time.
            m_sheet.Close();
            return ok;
        },
        [this, csvPath](bool ok) {
            if (!ok) {
                ReportUnreadableWorkbook(m_strPath, m_workerError);
                return;
            }
            // The sheet is now a CSV on disk, so the mapping step reads it as a CSV import;
            // passing csvPath lets RunMappingStep hand on the unreadable cells.
            m_nImportMode = kImportCsv;
            if (ReadCsvHeader(csvPath))
                RunMappingStep(csvPath);
        },
        true);
}

void CDlgImportWND::RunOnWorker(std::function<bool()> work, std::function<void(bool)> then,
                                bool showsProgress) {
    // The window is unlocked before `then` runs, so `then` may open the next step or start another
    // job.
    SetBusy(true, showsProgress);
    m_job.Run(std::move(work), [this, then = std::move(then)](bool ok) {
        SetBusy(false, false);
        then(ok);
    });
}

void CDlgImportWND::OnWorkerProgress(int permille) {
    // Queued progress can arrive after the job ended; it is dropped then instead of moving the
    // bar.
    if (m_job.Running())
        m_ui->conversionProgress->setValue(permille);
}

void CDlgImportWND::StopWorker() {
    m_job.Stop();
}

void CDlgImportWND::SetBusy(bool busy, bool showsProgress) {
    // Without figures (opening a workbook) the bar just shows that work goes on.
    m_ui->conversionProgress->setRange(0, showsProgress ? 1000 : 0);
    m_ui->conversionProgress->setValue(0);
    m_ui->conversionProgress->setVisible(busy);
    // Locking the source box and Next keeps the user from changing the source while the worker
    // reads it.
    m_ui->sourceBox->setEnabled(!busy);
    m_ui->next->setEnabled(!busy);
}

void CDlgImportWND::done(int result) {
    // Esc or a "quit" while the worker runs stops it first.
    StopWorker();
    QDialog::done(result);
}

// ---- drag and drop ----------------------------------------------------------------

void CDlgImportWND::dragEnterEvent(QDragEnterEvent* event) {
    // Refused while the worker runs, so no drop can change the source under it.
    if (event->mimeData()->hasUrls() && !m_job.Running())
        event->acceptProposedAction();
}

void CDlgImportWND::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << url.toLocalFile();
    // The drop is always accepted; OnDropFiles decides and tells the user.
    event->acceptProposedAction();
    OnDropFiles(paths);
}
