/*
 * Imports contacts into ContactList inside one transaction, from a CSV file, from the digit runs
 * of any file, or from an ODBC table. RunContactImport builds a ContactImporter whose Run enlarges
 * the page cache, picks the source routine by mode and rolls back whatever was not committed. Each
 * routine calls Begin to open the transaction and prepare the insert, then passes every line
 * through ImportLine (the numbers routine through its own loop), which takes perNO ids from
 * reserved blocks and inserts one row per target group, optionally inside a savepoint. Report
 * passes progress to the caller between blocks or rows, and false from the caller cancels the
 * import. Commit finalizes the statements and commits; a status other than Done sets the imported
 * count to 0.
 */
#include "contacts/contact_import.h"

#include "contacts/contact_record.h"
#include "contacts/csv_reader.h"
#include "core/convert.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/odbc_reader.h"
#include "core/sql.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Translates under the "ContactImport" context; used for the user-facing texts of
// ImportOutcomeText.
QString ImportTr(const char* text) {
    return QCoreApplication::translate("ContactImport", text);
}

// perNO is reserved this many at a time: one id query per block, not per contact.
constexpr int64_t kPerNoBlock = 4096;
// A database source reports progress every so many records.
constexpr int kDatabaseProgressRows = 256;

// Logged as they stand when a line fails: the first when the lines go to the ticked groups, the
// second when the groups come from a group column.
constexpr char kFixedInsertFailed[] = "导入联系人插入固定字段值时出错了";
constexpr char kInsertFailed[] = "导入联系人插入字段值时出错了";
constexpr char kGroupInsertFailed[] = "导入联系人插入分组名称时出错了";
constexpr char kAutoFieldFailed[] = "从数据库导入时插入目标数据库出错了--自定义字段表";

// The ContactList column of field id 1-34; null for any other id.
const char* FieldColumn(unsigned id) {
    // Ids 1-20 take kContactColumns[0..19] and ids 21-34 take [25..38], so entries 20-24 are never
    // reached from here; for example id 34 gives index 38.
    if (id >= 1 && id <= 20)
        return kContactColumns[id - 1];
    if (id >= 21 && id <= 34)
        return kContactColumns[id + 4]; // txtDef1 is column 25
    return nullptr;
}

// Only these ids are passed through FormatImportDate, and only when the request asks for date
// formatting.
bool IsDateField(unsigned id) {
    return id == 4 || id == 5 || id == 33 || id == 34;
}

// Failures after which the database takes nothing more of this import.
bool IsWriteFailure(sqlite3* db, int rc) {
    if (sqlite3_get_autocommit(db))
        return true; // the engine rolled the transaction back itself
    // The mask drops the extended part of the code, so SQLITE_IOERR_WRITE counts as SQLITE_IOERR.
    // Codes not listed here, such as SQLITE_CONSTRAINT, fail only the current line.
    switch (rc & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_INTERRUPT:
    case SQLITE_MISUSE:
        return true;
    default:
        return false;
    }
}

// A larger page cache for the length of one import: an import's pages would
// otherwise spill to the WAL and be read back again and again (the mobile
// number index takes its rows in random order). Bounded, so memory stays flat.
class ImportCache {
public:
    // cache_size is read as KiB when it is negative and as pages when it is positive; pages are
    // converted at 4 KiB each. A setting of 2000 pages (8000 KiB) is raised to -65536 and 2000 is
    // saved for restoring. A setting of -100000 is already larger, so m_saved is set to 0 and the
    // destructor leaves it alone.
    explicit ImportCache(sqlite3* db) : m_db(db) {
        SqlStatement read(db, "PRAGMA cache_size");
        if (read.step() != SQLITE_ROW)
            return;
        m_saved = read.int64(0);
        const int64_t kib = m_saved < 0 ? -m_saved : m_saved * 4;
        if (kib < kImportCacheKiB)
            ExecSql(nullptr, db, "PRAGMA cache_size=-" + std::to_string(kImportCacheKiB));
        else
            m_saved = 0;
    }
    ~ImportCache() {
        if (m_saved != 0)
            ExecSql(nullptr, m_db, "PRAGMA cache_size=" + std::to_string(m_saved));
    }
    ImportCache(const ImportCache&) = delete;
    ImportCache& operator=(const ImportCache&) = delete;

private:
    // 64 MiB.
    static constexpr int64_t kImportCacheKiB = 64 * 1024;
    sqlite3* m_db;
    int64_t m_saved = 0;
};

// A regular file opened for reading with its size, or nothing.
struct SourceFile {
    std::FILE* file = nullptr;
    qint64 size = 0;
    // A path that opens but is not a regular file, such as a directory, is closed again and leaves
    // file null. The size is taken here so the numbers import can later notice a file that has
    // shrunk.
    explicit SourceFile(const QString& path) {
        file = std::fopen(QFile::encodeName(path).constData(), "rb");
        struct stat st {};
        if (file && (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
            std::fclose(file);
            file = nullptr;
        }
        size = file ? st.st_size : 0;
    }
    ~SourceFile() {
        if (file)
            std::fclose(file);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
};

class ContactImporter {
public:
    ContactImporter(sqlite3* db, const ImportRequest& request, const ImportProgressFn& progress)
        : m_db(db), m_request(request), m_progress(progress) {}

    ImportOutcome Run() {
        // Lives for the whole Run, so the old cache size is restored only after the final
        // rollback.
        const ImportCache cache(m_db);
        switch (m_request.mode) {
        case kImportDatabase:
            ImportFromDatabase(m_request.groups);
            break;
        case kImportNumbers:
            ImportNumbersOnly(m_request.groups);
            break;
        // Covers kImportCsv and kImportSpreadsheet alike; the CSV routine receives the ticked
        // groups only when no group column is named.
        default: // a CSV file, or the CSV a sheet was converted to
            if (m_request.groupColumn.isEmpty())
                ImportCsvRows(m_request.groups);
            else
                ImportCsvRowsWithGroups();
            break;
        }
        if (m_transaction)
            m_transaction->rollback(); // whatever was not committed
        // Nothing has landed when the status is not Done, so no imported lines are reported; total
        // and failed keep their counts.
        if (m_outcome.status != ImportOutcome::Status::Done)
            m_outcome.imported = 0;
        return m_outcome;
    }

private:
    // Failed: only this line fails, and the caller logs it. Fatal: the status is already set and
    // the import stops.
    enum class Row { Ok, Failed, Fatal };

    void ImportCsvRows(const std::vector<int>& groups) { ImportCsv(&groups); }
    void ImportCsvRowsWithGroups() { ImportCsv(nullptr); }
    void ImportCsv(const std::vector<int>* groups);
    void ImportNumbersOnly(const std::vector<int>& groups);
    void ImportFromDatabase(const std::vector<int>& groups);

    // Returns false so that callers can write `return Fail(...)` from a bool function.
    bool Fail(ImportOutcome::Status status) {
        m_outcome.status = status;
        return false;
    }
    bool WriteFailed() { return Fail(ImportOutcome::Status::CommitFailed); }

    // The transaction, the next displayIndex and the contact statement
    // "<head><fields>perNO,groupID,displayIndex) VALUES (?,...)", where
    // `fields` ends with ",". False when the database refuses.
    bool Begin(const char* head, const std::string& fields, size_t fieldCount, bool lineSavepoints) {
        // Must run before any insert. It fails when the transaction does not start or
        // MAX(displayIndex) cannot be read; in both cases nothing is written.
        m_transaction = std::make_unique<SqlTransaction>(m_db);
        if (!m_transaction->active())
            return WriteFailed();
        SqlStatement largest(m_db, "SELECT MAX(displayIndex) FROM ContactList");
        if (largest.step() != SQLITE_ROW)
            return WriteFailed();
        // An empty ContactList starts displayIndex at 1; otherwise the new contacts follow after
        // the largest existing index.
        m_nNextDisplayIndex = largest.isNull(0) ? 1 : largest.int64(0) + 1;
        m_fieldCount = fieldCount;
        // With fields "mobileNum," and fieldCount 1 there are four placeholders: mobileNum, perNO,
        // groupID and displayIndex, bound in that order by InsertContact.
        m_insert = std::make_unique<SqlStatement>(m_db, std::string(head) + fields +
                                                            "perNO,groupID,displayIndex) VALUES (" +
                                                            SqlParameterList(fieldCount + 3) + ")");
        if (!m_insert->ok())
            return WriteFailed();
        // Requested only when one line can write more than one row (several groups or user-defined
        // fields); a single row needs no savepoint to stay whole.
        if (lineSavepoints) {
            // A line of several rows lands whole or not at all.
            m_savepoint = std::make_unique<SqlStatement>(m_db, "SAVEPOINT import_line");
            m_release = std::make_unique<SqlStatement>(m_db, "RELEASE import_line");
            m_rollbackTo = std::make_unique<SqlStatement>(m_db, "ROLLBACK TO import_line");
            if (!m_savepoint->ok() || !m_release->ok() || !m_rollbackTo->ok())
                return WriteFailed();
        }
        return true;
    }

    // Without savepoints this does nothing and succeeds; a failed SAVEPOINT ends the import as a
    // write failure.
    bool BeginLine() { return !m_savepoint || m_savepoint->exec() == SQLITE_OK || WriteFailed(); }
    // ROLLBACK TO leaves the savepoint on the stack, so RELEASE follows in both the keep and the
    // discard case.
    bool EndLine(bool keep) {
        if (!m_savepoint)
            return true;
        if (!keep && m_rollbackTo->exec() != SQLITE_OK)
            return WriteFailed();
        return m_release->exec() == SQLITE_OK || WriteFailed();
    }

    bool NextPerNO(int64_t& perNO) {
        // Both ends start at 0, so the first call reserves a block. When first is 1001, the ids
        // 1001 to 5096 are handed out, and m_perNOEnd becomes 5097.
        if (m_nNextPerNO == m_perNOEnd) {
            const int64_t first = AllocateId(m_db, "ContactList", "perNO", kPerNoBlock);
            if (first <= 0)
                return WriteFailed();
            m_nNextPerNO = first;
            m_perNOEnd = first + kPerNoBlock;
        }
        perNO = m_nNextPerNO++;
        return true;
    }

    // values must hold at least m_fieldCount entries. displayIndex advances even when the insert
    // fails, which can leave gaps in the numbering.
    Row InsertContact(const std::vector<std::string>& values, int64_t perNO, int64_t groupId) {
        int index = 1;
        for (size_t i = 0; i < m_fieldCount; ++i)
            m_insert->bind(index++, std::string_view(values[i]));
        m_insert->bind(index, perNO);
        m_insert->bind(index + 1, groupId);
        m_insert->bind(index + 2, m_nNextDisplayIndex++);
        const int rc = m_insert->exec();
        if (rc == SQLITE_OK)
            return Row::Ok;
        if (IsWriteFailure(m_db, rc)) {
            WriteFailed();
            return Row::Fatal;
        }
        return Row::Failed;
    }

    // One line (record) into every target group, counted once. False when
    // the import cannot go on.
    bool ImportLine(const std::vector<std::string>& values, const std::vector<int64_t>& targets,
                    const char* failLine) {
        // All the rows of one line share one perNO, so the line is one contact listed in each of
        // its groups.
        int64_t perNO = 0;
        if (!NextPerNO(perNO) || !BeginLine())
            return false;
        // An empty target list counts the line as failed.
        bool allRan = !targets.empty();
        for (int64_t group : targets) {
            const Row row = InsertContact(values, perNO, group);
            if (row == Row::Fatal)
                return false;
            // Stops at the first refused row. EndLine(false) then undoes the rows of this line
            // already written; with at most one target there are none.
            if (row == Row::Failed) {
                LogWrite(g_logRun, failLine);
                allRan = false;
                break;
            }
        }
        if (allRan && !m_afterLine(perNO))
            allRan = false;
        // The status check catches a write failure raised inside m_afterLine, which reports it
        // only through m_outcome.
        if (m_outcome.status != ImportOutcome::Status::Done || !EndLine(allRan))
            return false;
        ++(allRan ? m_outcome.imported : m_outcome.failed);
        return true;
    }

    // The id of the group a group-column value names, made on first use
    // under the default group; 0 when it could not be made; none when the
    // import cannot go on.
    std::optional<int64_t> FindGroup(const QString& name) {
        // Results are cached by name, 0 included, so a name whose group could not be made is tried
        // once and every later line with that name fails.
        const auto it = m_mapNewGroups.constFind(name);
        if (it != m_mapNewGroups.constEnd())
            return it.value();
        const int64_t id = AllocateId(m_db, "ContactGroup", "GroupID");
        if (id <= 0) {
            WriteFailed();
            return std::nullopt;
        }
        if (!m_groupInsert)
            m_groupInsert = std::make_unique<SqlStatement>(
                m_db, "INSERT INTO  ContactGroup (GroupID,GroupName,MasterID) VALUES (?,?,?)");
        // An empty name gets a fixed placeholder name. The new group sits under defaultGroupId.
        m_groupInsert->bind(1, id)
            .bind(2, name.isEmpty() ? QStringLiteral("无分组") : name)
            .bind(3, static_cast<int64_t>(m_request.defaultGroupId));
        const int rc = m_groupInsert->exec();
        int64_t made = id;
        if (rc != SQLITE_OK) {
            if (IsWriteFailure(m_db, rc)) {
                WriteFailed();
                return std::nullopt;
            }
            // Contacts of a group that does not exist would be seen nowhere:
            // the lines of this name fail instead.
            LogWrite(g_logRun, kGroupInsertFailed);
            made = 0;
        }
        m_mapNewGroups.insert(name, made);
        return made;
    }

    // Without a callback this always succeeds.
    bool Report(qint64 done, qint64 total) {
        if (m_progress && !m_progress(done, total))
            return Fail(ImportOutcome::Status::Cancelled);
        return true;
    }

    // The prepared statements are finalized first, so none of them is still open when the
    // transaction commits. A failed commit sets CommitFailed.
    void Commit() {
        m_insert.reset();
        m_savepoint.reset();
        m_release.reset();
        m_rollbackTo.reset();
        m_groupInsert.reset();
        m_autoInsert.reset();
        if (m_transaction->commit() != SQLITE_OK)
            WriteFailed();
    }

    sqlite3* m_db;
    // Both are references: the request and the callback must outlive the importer, as they do for
    // the single Run in RunContactImport.
    const ImportRequest& m_request;
    const ImportProgressFn& m_progress;
    ImportOutcome m_outcome;

    std::unique_ptr<SqlTransaction> m_transaction;
    std::unique_ptr<SqlStatement> m_insert;
    std::unique_ptr<SqlStatement> m_savepoint, m_release, m_rollbackTo;
    std::unique_ptr<SqlStatement> m_groupInsert;
    std::unique_ptr<SqlStatement> m_autoInsert;
    size_t m_fieldCount = 0;
    // Equal at 0, which makes the first NextPerNO allocate a block.
    int64_t m_nNextPerNO = 0;
    int64_t m_perNOEnd = 0;
    int64_t m_nNextDisplayIndex = 1;
    QHash<QString, int64_t> m_mapNewGroups;
    // Runs after a line's contact rows (the user-defined fields of a database
    // record); false fails the line.
    std::function<bool(int64_t perNO)> m_afterLine = [](int64_t) { return true; };
};

void ContactImporter::ImportCsv(const std::vector<int>* groups) {
    // A null group list selects the group-column mode, where each line names its own group.
    const bool withGroups = groups == nullptr;
    const char* failLine = withGroups ? kInsertFailed : kFixedInsertFailed;
    CsvRecordReader reader(u',', m_request.blockSize);
    switch (reader.open(m_request.path)) {
    case CsvHeaderResult::Ok:
        break;
    case CsvHeaderResult::Utf16:
        LogWrite(g_logRun, "ERROR,导入联系人 不支持UTF-16编码的文件: " + LogEscape(m_request.path));
        Fail(ImportOutcome::Status::Utf16Refused);
        return;
    default:
        LogWrite(g_logRun, "ERROR,导入联系人 打开文件失败: " + LogEscape(m_request.path));
        Fail(ImportOutcome::Status::OpenFailed);
        return;
    }
    const auto readFailed = [&] {
        LogWrite(g_logRun, "ERROR,导入联系人 读取文件失败: " + LogEscape(m_request.path));
        Fail(ImportOutcome::Status::ReadFailed);
    };

    // The header is never imported; its names stand in when the caller has none.
    QStringList fields;
    // The header is consumed here, so record numbers counted in m_outcome.total start at 1 with
    // the first data line.
    const CsvRecordReader::Next header = reader.next(fields);
    if (header == CsvRecordReader::Next::ReadFailed)
        return readFailed();
    if (header == CsvRecordReader::Next::End)
        return; // an empty file: nothing to import
    QStringList columns = m_request.columns;
    if (columns.isEmpty())
        for (const QString& field : fields)
            columns << TrimCsvValue(field);

    // Which positions of a line fill which columns.
    std::string fieldList;
    std::vector<qsizetype> positions;
    std::vector<bool> dates;
    // std::map iterates in id order; the key 0 (the group column) has no FieldColumn and is
    // skipped. With {1:"Name", 2:"Mobile"} and columns ["Mobile","Name"], fieldList names
    // kContactColumns[0] and [1] and positions becomes [1,0].
    for (const auto& [id, column] : m_request.fieldMap) {
        const char* name = FieldColumn(id);
        const qsizetype position = column.isEmpty() ? -1 : columns.indexOf(column);
        if (!name || position < 0)
            continue; // a column the file does not have
        fieldList += name;
        fieldList += ',';
        positions.push_back(position);
        dates.push_back(m_request.formatDates && IsDateField(id));
    }
    // When the group column is not found, this stays -1 and every line fails as incomplete.
    qsizetype groupPosition = -1;
    if (withGroups && !m_request.groupColumn.isEmpty())
        groupPosition = columns.indexOf(m_request.groupColumn);

    // In group-column mode targets is empty at Begin, so no savepoints are made: each line goes to
    // one group.
    std::vector<int64_t> targets;
    if (!withGroups)
        targets.assign(groups->begin(), groups->end());
    if (!Begin("INSERT INTO  ContactList (", fieldList, positions.size(), targets.size() > 1))
        return;

    std::vector<std::string> values(positions.size());
    size_t nextUnreadable = 0;
    // The reason a used position of record `record` could not be read; empty
    // when all could.
    const auto unreadableIn = [&](int64_t record) {
        const auto& cells = m_request.unreadable;
        for (; nextUnreadable < cells.size() && cells[nextUnreadable].record < record; ++nextUnreadable) {
        }
        for (size_t k = nextUnreadable; k < cells.size() && cells[k].record == record; ++k) {
            const auto column = static_cast<qsizetype>(cells[k].column);
            if (column == groupPosition ||
                std::find(positions.begin(), positions.end(), column) != positions.end())
                return QStringLiteral("第%1列: %2").arg(column + 1).arg(cells[k].reason);
        }
        return QString();
    };
    // Progress is reported once at the start and then only when a new block has been read, not for
    // every record.
    qint64 blocks = reader.blocksRead();
    if (!Report(reader.bytesRead(), reader.fileSize()))
        return;
    for (;;) {
        if (reader.blocksRead() != blocks) {
            blocks = reader.blocksRead();
            if (!Report(reader.bytesRead(), reader.fileSize()))
                return;
        }
        const CsvRecordReader::Next next = reader.next(fields);
        if (next == CsvRecordReader::Next::End)
            break;
        if (next == CsvRecordReader::Next::ReadFailed)
            return readFailed();
        // Every record counts towards total, including those that fail before any insert.
        ++m_outcome.total;
        if (next == CsvRecordReader::Next::TooLong) {
            LogWrite(g_logRun,
                     "ERROR,导入联系人 第" + std::to_string(reader.recordLine()) + "行超过1MB,未导入");
            ++m_outcome.failed;
            continue;
        }
        if (next == CsvRecordReader::Next::HoldsNul || next == CsvRecordReader::Next::Unclosed) {
            LogWrite(g_logRun,
                     "ERROR,导入联系人 第" + std::to_string(reader.recordLine()) +
                         (next == CsvRecordReader::Next::HoldsNul ? "行含有空字符(NUL),未导入"
                                                                  : "行的引号到文件末尾未闭合,未导入"));
            ++m_outcome.failed;
            continue;
        }
        // A value the sheet could not give is no empty value.
        if (const QString why = unreadableIn(m_outcome.total); !why.isEmpty()) {
            LogWrite(g_logRun, "ERROR,导入联系人 第" + std::to_string(reader.recordLine()) +
                                   "行的值无法读取,未导入: " + LogEscape(why));
            ++m_outcome.failed;
            continue;
        }
        // A line lacking a used position or its group inserts nothing.
        bool complete =
            !positions.empty() && (!withGroups || (groupPosition >= 0 && groupPosition < fields.size()));
        for (size_t k = 0; complete && k < positions.size(); ++k) {
            if (positions[k] >= fields.size())
                complete = false;
            else
                values[k] = UnicodeToUtf8(ImportCellText(fields[positions[k]], dates[k]));
        }
        if (complete && withGroups) {
            const std::optional<int64_t> group = FindGroup(TrimCsvValue(fields[groupPosition]));
            if (!group)
                return;
            // Becomes {group} for a group that exists and empty for 0; the empty list then fails
            // the line.
            targets.assign(*group > 0 ? 1 : 0, *group);
            complete = *group > 0;
        }
        if (!complete) {
            LogWrite(g_logRun, failLine);
            ++m_outcome.failed;
            continue;
        }
        if (!ImportLine(values, targets, failLine))
            return;
    }
    // A cancel at this last report still rolls the whole import back.
    if (Report(reader.bytesRead(), reader.fileSize()))
        Commit();
}

void ContactImporter::ImportNumbersOnly(const std::vector<int>& groups) {
    SourceFile source(m_request.path);
    if (!source.file) {
        LogWrite(g_logRun, "ERROR,导入联系人 打开文件失败: " + LogEscape(m_request.path));
        Fail(ImportOutcome::Status::OpenFailed);
        return;
    }
    // Only the mobile number column is filled.
    if (!Begin("INSERT INTO ContactList (", "mobileNum,", 1, groups.size() > 1))
        return;
    std::vector<std::string> values(1);
    bool stopped = false;
    // The scanner calls back once per digit run. stopped makes the remaining runs of the current
    // block do nothing once the import has ended, and the loop below returns after that block.
    NumberRunScanner scanner([&](std::string_view digits) {
        if (stopped)
            return;
        ++m_outcome.total;
        values[0].assign(digits);
        // Every row of a number is a contact of its own.
        int64_t perNO = 0;
        bool allRan = !groups.empty();
        if (!BeginLine()) {
            stopped = true;
            return;
        }
        for (int group : groups) {
            // A failed id reservation is treated like a fatal insert.
            const Row row = NextPerNO(perNO) ? InsertContact(values, perNO, group) : Row::Fatal;
            if (row == Row::Fatal) {
                stopped = true;
                return;
            }
            if (row == Row::Failed) {
                LogWrite(g_logRun, kFixedInsertFailed);
                allRan = false;
                break;
            }
        }
        if (!EndLine(allRan)) {
            stopped = true;
            return;
        }
        ++(allRan ? m_outcome.imported : m_outcome.failed);
    });

    // A blockSize of 0 falls back to kCsvBlockSize.
    const size_t blockSize = m_request.blockSize > 0 ? m_request.blockSize : kCsvBlockSize;
    std::unique_ptr<char[]> block = std::make_unique<char[]>(blockSize);
    qint64 done = 0;
    if (!Report(done, source.size))
        return;
    for (;;) {
        const size_t got = std::fread(block.get(), 1, blockSize, source.file);
        // A short read can be an error or the end of the file; ferror tells them apart.
        if (got < blockSize && std::ferror(source.file))
            break;
        if (got == 0)
            break;
        scanner.Feed(block.get(), got);
        if (stopped)
            return;
        done += static_cast<qint64>(got);
        if (!Report(done, source.size))
            return;
    }
    // Reading fewer bytes than the size found at open means the file shrank during the import;
    // this counts as a read failure.
    if (std::ferror(source.file) || done < source.size) {
        LogWrite(g_logRun, "ERROR,导入联系人 读取文件失败: " + LogEscape(m_request.path));
        Fail(ImportOutcome::Status::ReadFailed);
        return;
    }
    // Delivers the digit run still open at the end of the file.
    scanner.Finish();
    if (stopped)
        return;
    // Over-long runs are counted in skipped only; they are not part of total or failed.
    m_outcome.skipped = scanner.TooLong();
    if (m_outcome.skipped > 0)
        LogWrite(g_logRun, "INFO,导入联系人 跳过过长的数字串" + std::to_string(m_outcome.skipped) + "个");
    Commit();
}

void ContactImporter::ImportFromDatabase(const std::vector<int>& groups) {
    OdbcReader source;
    // Keeps the source's error text in detail for ImportOutcomeText and logs it after the fixed
    // prefix.
    const auto sourceFailed = [&](ImportOutcome::Status status, const char* line) {
        m_outcome.detail = source.lastError();
        LogWrite(g_logRun, std::string(line) + LogEscape(m_outcome.detail));
        Fail(status);
    };
    // The connection string may hold a password: it is never logged.
    if (!source.open(m_request.connect))
        return sourceFailed(ImportOutcome::Status::ConnectFailed, "ERROR,从数据库导入 连接数据库失败:");

    // The display names of the user-defined fields, by id.
    QHash<unsigned, QString> names;
    {
        // Only user-defined fields (ids above 20) need a display name, for the autoFieldInfo rows.
        SqlStatement read(m_db, "SELECT name,fieldID FROM fieldDisplay WHERE fieldID >20 ORDER BY fieldID");
        while (read.step() == SQLITE_ROW)
            names.insert(static_cast<unsigned>(read.int64(1)), read.qtext(0));
    }

    struct Binding {
        unsigned fieldId;
        std::string name;
        size_t value; // position in the SELECT
    };
    std::vector<Binding> bindings;
    std::string select, fieldList;
    size_t count = 0;
    // The SELECT list and fieldList grow together, so value i fills column i. With {2:"Tel",
    // 21:"Note"}, Note is SELECT position 1 and gets a binding {21, its display name, 1}.
    for (const auto& [id, column] : m_request.fieldMap) {
        const char* name = FieldColumn(id);
        if (!name || column.isEmpty())
            continue;
        select += (count > 0 ? "," : "") + source.quoteIdentifier(UnicodeToUtf8(column));
        fieldList += name;
        fieldList += ',';
        if (id > 20)
            bindings.push_back({id, UnicodeToUtf8(names.value(id)), count});
        ++count;
    }
    // No mapped column leaves nothing to select; SourceError is set here without any detail text.
    if (count == 0) {
        Fail(ImportOutcome::Status::SourceError);
        return;
    }
    const std::string table = source.quoteIdentifier(UnicodeToUtf8(m_request.table));
    std::string countText;
    if (!source.scalar("SELECT COUNT(*) FROM " + table, countText))
        return sourceFailed(ImportOutcome::Status::SourceError, "ERROR,从数据库导入 连接数据库异常:");
    // A count that cannot be parsed reads as 0; it is used only as the progress total.
    const qint64 expected = QByteArray::fromStdString(countText).toLongLong();

    // Savepoints are also needed for user-defined fields, so that a line's autoFieldInfo rows are
    // rolled back together with its contact rows.
    if (!Begin("INSERT INTO  ContactList (", fieldList, count, groups.size() > 1 || !bindings.empty()))
        return;
    std::vector<std::string> values(count);
    if (!bindings.empty()) {
        m_autoInsert = std::make_unique<SqlStatement>(
            m_db, "INSERT INTO autoFieldInfo (fieldName,fieldValue,personID,fieldID) VALUES (?,?,?,?)");
        if (!m_autoInsert->ok()) {
            WriteFailed();
            return;
        }
        // A record's user-defined values are written once, after its rows.
        m_afterLine = [&](int64_t perNO) {
            for (const Binding& b : bindings) {
                m_autoInsert->bind(1, std::string_view(b.name))
                    .bind(2, std::string_view(values[b.value]))
                    .bind(3, perNO)
                    .bind(4, static_cast<int64_t>(b.fieldId));
                const int rc = m_autoInsert->exec();
                if (rc != SQLITE_OK) {
                    if (IsWriteFailure(m_db, rc))
                        return WriteFailed();
                    LogWrite(g_logRun, kAutoFieldFailed);
                    return false;
                }
            }
            return true;
        };
    }
    const std::vector<int64_t> targets(groups.begin(), groups.end());
    if (!Report(0, expected))
        return;
    // Returning false from the callback stops the query.
    const bool read = source.query("SELECT " + select + " FROM " + table, [&](const OdbcRow& row) {
        ++m_outcome.total;
        for (size_t i = 0; i < count; ++i)
            values[i] = row.at(i); // NULL reads "", a REAL as plain digits
        if (!ImportLine(values, targets, kFixedInsertFailed))
            return false;
        // Reports progress every kDatabaseProgressRows records; a cancel there returns false as
        // well.
        return m_outcome.total % kDatabaseProgressRows != 0 || Report(m_outcome.total, expected);
    });
    // Checked before the query result, so a stop caused by the import itself is not reported as a
    // source error.
    if (m_outcome.status != ImportOutcome::Status::Done)
        return;
    if (!read)
        return sourceFailed(ImportOutcome::Status::SourceError, "ERROR,从数据库导入 连接数据库异常:");
    if (Report(m_outcome.total, expected))
        Commit();
}

} // namespace

QString FormatImportDate(const QString& text) {
    // The date part is four digits followed by either the same separator twice (enforced by the \2
    // backreference) or the 年月日 form. A time may follow after blanks, or directly after 日 through
    // the lookbehind. "1999-2/3" mixes separators and does not match.
    static const QRegularExpression date(
        QStringLiteral("^([0-9]{4})(?:([-/.])([0-9]{1,2})\\2([0-9]{1,2})|年([0-9]{1,2})月([0-9]{1,2})日)"
                       "(?:(?:[ \\t]+|(?<=日))([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    const QRegularExpressionMatch m = date.match(text);
    if (!m.hasMatch())
        return text;
    // The separator group is empty only in the 年月日 form, whose month and day are groups 5 and 6.
    const bool chinese = m.capturedLength(2) == 0;
    const QDate day(m.captured(1).toInt(), m.captured(chinese ? 5 : 3).toInt(),
                    m.captured(chinese ? 6 : 4).toInt());
    // An impossible day such as month 13 leaves the text unchanged. A time is checked only for
    // validity and is dropped from the result.
    if (!day.isValid())
        return text;
    if (m.capturedLength(7) > 0 &&
        !QTime(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt()).isValid())
        return text;
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString ImportCellText(const QString& raw, bool formatDate) {
    QString text = TrimCsvValue(raw);
    if (formatDate)
        text = FormatImportDate(text);
    const qsizetype n = text.size();
    // At least 13 characters means 11 or more digits before ".0": "12345678901.0" becomes
    // "12345678901", while "1234567890.0" stays as it is.
    if (n >= 13 && text.endsWith(QLatin1String(".0"))) {
        bool digits = true;
        for (qsizetype i = 0; digits && i < n - 2; ++i)
            digits = text[i] >= u'0' && text[i] <= u'9';
        if (digits)
            text.chop(2);
    }
    return text;
}

ImportOutcome RunContactImport(sqlite3* db, const ImportRequest& request, const ImportProgressFn& progress) {
    return ContactImporter(db, request, progress).Run();
}

// Only Done reports counts. The other statuses give their own text followed by the fixed "nothing
// imported" line; Cancelled gives that line alone.
QString ImportOutcomeText(const ImportRequest& request, const ImportOutcome& outcome) {
    using Status = ImportOutcome::Status;
    QString text;
    switch (outcome.status) {
    case Status::Done: {
        const QString format = request.mode == kImportDatabase
                                   ? ImportTr("源数据共%d条记录,此次导入成功%d条,失败%d条")
                                   : ImportTr("文件共%d条记录,此次导入成功%d条,失败%d条");
        return QString::asprintf(format.toUtf8().constData(), outcome.total, outcome.imported,
                                 outcome.failed);
    }
    case Status::OpenFailed:
        text = ImportTr("打开文件失败");
        break;
    case Status::ReadFailed:
        text = ImportTr("读取文件失败");
        break;
    case Status::CommitFailed:
        text = ImportTr("写入数据库失败");
        break;
    case Status::Cancelled:
        break;
    case Status::Utf16Refused:
        text = ImportTr("不支持UTF-16编码的文件,请另存为UTF-8或ANSI编码后再导入.");
        break;
    case Status::ConnectFailed:
        text = ImportTr("连接数据库失败!");
        break;
    case Status::SourceError:
        // The detail is inserted with replace rather than asprintf, so percent signs in the
        // source's error text are not read as format directives.
        text = ImportTr("连接数据库异常!\r\n错误信息:%s").replace(QLatin1String("%s"), outcome.detail);
        break;
    }
    const QString none = ImportTr("本次没有导入任何联系人。");
    return text.isEmpty() ? none : text + u'\n' + none;
}
