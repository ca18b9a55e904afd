/*
 * Builds the rows of a personalised message list (VIRTUAL_LIST_PERMSG) from three sources: a CSV
 * import whose columns fill "<%...%>" placeholders, a template filled from contact fields for each
 * recipient, and failed send records reloaded for a resend. Each source is a reader driven by
 * repeated Step(maxRows) calls after any Open. Each Step appends Messages and advances
 * m_progressDone toward m_progressTotal until m_done is set, so a caller can work in batches. A
 * template is cut once into literal pieces by TemplatePieces, and each row's text is assembled by
 * JoinPieces, which drops a whole-number ".0" from every value. A "#*#" in a made text can split
 * it into message and mark.
 */
#include "sms/per_msg_rows.h"

#include "contacts/contact_fields.h"
#include "contacts/field_markers.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "sms/number_rules.h"
#include "sms/send_records.h"

#include <QCoreApplication>

namespace {

// Placeholder delimiters, and the separator between a message and its mark.
const QLatin1String kOpen("<%"), kClose("%>");
const QLatin1String kMarkSeparator("#*#");

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Callers pass only ASCII digits, and at most 15 of them, so the value fits in qint64.
qint64 ParseDigits(QStringView digits) {
    qint64 value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

} // namespace

QChar PerMsgSeparator(const QString& separator) {
    // Only the first character of the configured separator is used, and "," when none is set.
    return separator.isEmpty() ? QChar(u',') : separator.front();
}

// Accepts a trimmed cell of at most 15 ASCII digits after one trailing ".0", as a spreadsheet
// writes a number, and refuses anything else. A leading zero must belong to a fixed-line number of
// 10 to 12 digits. Any other number must have exactly 11 digits and fall within kMobileKeyMin to
// kMobileKeyMax. Example: "13800138000.0" loses its ".0", has 11 digits and is then range-checked.
std::optional<qint64> PerMsgImportNumberKey(QStringView cell) {
    QStringView number = cell.trimmed();
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    if (number.isEmpty() || number.size() > 15)
        return std::nullopt;
    for (QChar c : number)
        if (!IsAsciiDigit(c))
            return std::nullopt;
    if (number.front() == u'0') {
        // A fixed-line number: its zero survives in the key as a "2" in front.
        if (number.size() < 10 || number.size() > 12)
            return std::nullopt;
        const QChar second = number[1];
        // The second digit must be 2 to 9, or the number must start with 010. Example: 0755…
        // passes, 010… passes as the exception, and 01… or 00… is refused.
        const bool fixedLine = (second != u'0' && second != u'1') || number.startsWith(QLatin1String("010"));
        if (!fixedLine)
            return std::nullopt;
        return RecipientNumberKey(number);
    }
    // A leading "2" would read back as a kept zero: only the mobile range.
    if (number.size() != 11)
        return std::nullopt;
    const qint64 key = ParseDigits(number);
    if (key < kMobileKeyMin || key > kMobileKeyMax)
        return std::nullopt;
    return RecipientNumberKey(number);
}

namespace {

// DropWholeDecimalZero without a copy of the value.
QStringView WithoutWholeDecimalZero(QStringView value) {
    // Returns a view, not a copy. Only an optional sign, at least one digit and then ".0" is
    // shortened: "10.0" gives "10" and "-12.0" gives "-12", while ".0", "+.0" and "1.2.0" stay as
    // they are.
    if (value.size() < 3 || !value.endsWith(QLatin1String(".0")))
        return value;
    qsizetype i = 0;
    if (value[0] == u'-' || value[0] == u'+')
        ++i;
    const qsizetype end = value.size() - 2;
    if (i >= end)
        return value;
    for (; i < end; ++i)
        if (!IsAsciiDigit(value[i]))
            return value;
    return value.left(end);
}

} // namespace

QString DropWholeDecimalZero(const QString& value) {
    const QStringView kept = WithoutWholeDecimalZero(value);
    // An equal size means nothing was dropped, so the original string is returned instead of a new
    // one.
    return kept.size() == value.size() ? value : kept.toString();
}

namespace {

// A template cut at its closed placeholders: literal k stands before
// placeholder k, the last one after all of them.
QStringList TemplatePieces(const QString& templ) {
    // Example: "Hi <%0Name%>, pay <%2Sum%>" gives the three pieces "Hi ", ", pay " and "". The
    // placeholder text itself is not kept, and there is always one piece more than closed
    // placeholders. A "<%" with no later "%>" ends the cut and stays inside the last piece.
    QStringList pieces;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = templ.indexOf(kOpen, from);
        if (start < 0)
            break;
        const qsizetype end = templ.indexOf(kClose, start + kOpen.size());
        if (end < 0)
            break; // an unclosed "<%" stays as typed
        pieces << templ.mid(from, start - from);
        from = end + kClose.size();
    }
    pieces << templ.mid(from);
    return pieces;
}

// The pieces joined with value(k) for placeholder k. `value` returns a
// reference or a view: an import makes a text per line here, and the exact
// size taken first spares it a copy and a second allocation per text.
template <typename Value> QString JoinPieces(const QStringList& pieces, Value value) {
    // The first pass sums the final length so that reserve allocates once, and the second pass
    // appends. Both passes call value(k - 1) and trim ".0" the same way, so the reserved size is
    // exact.
    qsizetype size = 0;
    for (const QString& p : pieces)
        size += p.size();
    for (qsizetype k = 1; k < pieces.size(); ++k)
        size += WithoutWholeDecimalZero(value(k - 1)).size();
    QString out;
    out.reserve(size);
    out += pieces[0];
    for (qsizetype k = 1; k < pieces.size(); ++k) {
        out += WithoutWholeDecimalZero(value(k - 1));
        out += pieces[k];
    }
    return out;
}

} // namespace

QString FillPlaceholders(const QString& templ, const QStringList& values) {
    return JoinPieces(TemplatePieces(templ), [&](qsizetype k) {
        // A placeholder with no value left in the list is filled with nothing.
        return k < values.size() ? QStringView(values[k]) : QStringView();
    });
}

void SplitPerMsgMark(const QString& text, QString* message, QString* mark) {
    // A separator at position 0 does not split, so a text starting with "#*#" stays whole with no
    // mark. Only the first separator splits; any later ones stay in the mark.
    const qsizetype p = text.indexOf(QStringView(u"#*#"));
    if (p > 0) {
        *message = text.left(p);
        *mark = text.mid(p + kMarkSeparator.size());
    } else {
        *message = text;
        mark->clear();
    }
}

QString PerMsgUnknownFieldText(const QString& field) {
    return QCoreApplication::translate("PerMsgRows", "短信内容中的字段“%1”不存在").arg(field);
}

QString ImportColumnPlaceholder(int column, const QString& name) {
    // Builds the token that ResolveImportColumns matches: the column index, then the trimmed
    // header name. Example: column 2 named " Sum " gives "<%2Sum%>".
    return kOpen + QString::number(column) + name.trimmed() + kClose;
}

// Each token from ExtractFieldTokens must equal the index plus the trimmed name of some header
// column, and the first matching column wins. At the first unmatched token, that token goes to
// `unknown`, `columns` is left untouched, and false is returned. On success the columns follow
// token order, one for each token.
bool ResolveImportColumns(const QString& templ, const QStringList& header, std::vector<int>* columns,
                          QString* unknown) {
    QStringList tokens;
    ExtractFieldTokens(templ, tokens);
    std::vector<int> found;
    found.reserve(static_cast<size_t>(tokens.size()));
    for (const QString& token : tokens) {
        int column = -1;
        for (int k = 0; k < header.size(); ++k) {
            if (QString::number(k) + header[k].trimmed() == token) {
                column = k;
                break;
            }
        }
        if (column < 0) {
            if (unknown)
                *unknown = token;
            return false;
        }
        found.push_back(column);
    }
    if (columns)
        *columns = std::move(found);
    return true;
}

// A template without tokens passes without reading the database. Otherwise the first token whose
// reference has an empty nameOfValue is reported.
bool CheckContactFieldTokens(const QString& templ, sqlite3* db, QString* unknown) {
    QStringList tokens;
    ExtractFieldTokens(templ, tokens);
    if (tokens.isEmpty())
        return true;
    ContactFieldReader reader(db, tokens);
    for (size_t i = 0; i < reader.refs().size(); ++i) {
        if (reader.refs()[i].nameOfValue.isEmpty()) {
            if (unknown)
                *unknown = tokens[static_cast<qsizetype>(i)];
            return false;
        }
    }
    return true;
}

CsvHeaderResult ReadPerMsgHeader(const QString& path, const QString& separator, QStringList& columns) {
    QStringList names;
    const CsvHeaderResult result = ReadCsvHeader(path, names, PerMsgSeparator(separator));
    if (result != CsvHeaderResult::Ok)
        return result;
    // Only trailing empty names are dropped, such as those from a header line that ends in
    // separators. Empty names in the middle stay, so column indexes keep their positions.
    while (!names.isEmpty() && names.back().isEmpty())
        names.removeLast();
    columns = names;
    return CsvHeaderResult::Ok;
}

// ---------------------------------------------------------------------------

PerMsgImportReader::PerMsgImportReader(VIRTUAL_LIST_PERMSG& rows, PERMSG_IMPORT_PARAM param, QString templ)
    : m_rows(rows), m_param(std::move(param)), m_template(std::move(templ)) {}

PerMsgImportReader::~PerMsgImportReader() = default;

namespace {

// The header as page 2 shows it: names trimmed, trailing empty names dropped.
bool TidyHeader(QStringList& names) {
    // Returns false when every name is empty, which Open treats as an unreadable header.
    bool any = false;
    for (QString& name : names) {
        name = TrimCsvValue(name);
        any = any || !name.isEmpty();
    }
    while (!names.isEmpty() && names.back().isEmpty())
        names.removeLast();
    return any;
}

} // namespace

PerMsgImportReader::OpenResult PerMsgImportReader::Open() {
    // m_done is set first, so every early return leaves the reader finished and Step refusing to
    // run. Each failure also drops the CSV reader. Only on success are the pieces cut and progress
    // started from the bytes already read past the header.
    m_done = true;
    // One reader for header and lines, so the file's encoding is decided once.
    m_reader = std::make_unique<CsvRecordReader>(PerMsgSeparator(m_param.separator));
    switch (m_reader->open(m_param.filePath)) {
    case CsvHeaderResult::Ok:
        break;
    case CsvHeaderResult::Utf16:
        m_reader.reset();
        return OpenResult::Utf16;
    default:
        m_reader.reset();
        return OpenResult::CannotOpen;
    }
    if (m_reader->next(m_header) != CsvRecordReader::Next::Record || !TidyHeader(m_header)) {
        m_reader.reset();
        m_header.clear();
        return OpenResult::Unreadable;
    }
    // numberColumn counts from 1, so 1 is the first header column.
    if (m_param.numberColumn < 1 || m_param.numberColumn > m_header.size()) {
        m_reader.reset();
        return OpenResult::NoNumberColumn;
    }
    if (!ResolveImportColumns(m_template, m_header, &m_columns, &m_unknown)) {
        m_reader.reset();
        return OpenResult::UnknownField;
    }
    m_pieces = TemplatePieces(m_template);
    m_progressTotal = m_reader->fileSize();
    m_progressDone = m_reader->bytesRead();
    m_done = false;
    return OpenResult::Ok;
}

// Reads up to maxRows records. Each bad record is counted by its kind and skipped, and it still
// counts toward maxRows. End of file or a read failure finishes the import and returns false;
// otherwise progress is updated and true asks for another call.
bool PerMsgImportReader::Step(int maxRows) {
    if (Done() || !m_reader)
        return false;
    QStringList fields;
    const int numberIndex = m_param.numberColumn - 1;
    for (int n = 0; n < maxRows; ++n) {
        const CsvRecordReader::Next next = m_reader->next(fields);
        if (next == CsvRecordReader::Next::End || next == CsvRecordReader::Next::ReadFailed) {
            m_readFailed = next == CsvRecordReader::Next::ReadFailed;
            Finish();
            return false;
        }
        if (next == CsvRecordReader::Next::TooLong) {
            ++m_tooLong;
            continue;
        }
        if (next == CsvRecordReader::Next::HoldsNul || next == CsvRecordReader::Next::Unclosed) {
            const bool nul = next == CsvRecordReader::Next::HoldsNul;
            // NUL and unclosed-quote records are also logged with their line number. The other
            // skipped records are only counted and then reported together in Finish.
            ++(nul ? m_nulLines : m_unclosed);
            LogWrite(g_logRun, "Error,CDlgPerMSG::FillPerList 第" + std::to_string(m_reader->recordLine()) +
                                   (nul ? "行含有空字符(NUL),未读入" : "行的引号到文件末尾未闭合,未读入"));
            continue;
        }
        // The line is too short to hold the number. A short line can still be used when it lacks
        // only placeholder columns, which are then filled with nothing.
        if (numberIndex >= fields.size()) {
            ++m_shortLines;
            continue;
        }
        const std::optional<qint64> key = PerMsgImportNumberKey(fields[numberIndex]);
        if (!key) {
            ++m_refused;
            continue;
        }
        VIRTUAL_LIST_PERMSG::Message message;
        message.key = *key;
        const QString text = JoinPieces(m_pieces, [&](qsizetype k) {
            const int column = m_columns[static_cast<size_t>(k)];
            return column < fields.size() ? QStringView(fields[column]) : QStringView();
        });
        SplitPerMsgMark(text, &message.text, &message.mark);
        m_rows.AppendMessage(std::move(message));
        ++m_rowsMade;
    }
    m_progressDone = m_reader->bytesRead();
    return true;
}

void PerMsgImportReader::Finish() {
    // Reached from Step at the end of the file; it forces progress to complete, drops the reader
    // and writes the counts to the run log.
    m_progressDone = m_progressTotal;
    m_reader.reset();
    m_done = true;
    if (m_shortLines > 0)
        LogWrite(g_logRun, "Error,CDlgPerMSG::FillPerList读取csv文件内容数组越界,lines=" +
                               std::to_string(m_shortLines));
    LogWrite(g_logRun, "INFO,CDlgPerMSG::FillPerList rows=" + std::to_string(m_rowsMade) +
                           ",short=" + std::to_string(m_shortLines) +
                           ",refused=" + std::to_string(m_refused) + ",tooLong=" + std::to_string(m_tooLong) +
                           (m_nulLines > 0 ? ",nul=" + std::to_string(m_nulLines) : std::string()) +
                           (m_unclosed > 0 ? ",unclosed=" + std::to_string(m_unclosed) : std::string()) +
                           (m_readFailed ? ",readFailed" : ""));
}

// ---------------------------------------------------------------------------

PerMsgComposerRows::PerMsgComposerRows(VIRTUAL_LIST_PERMSG& rows, sqlite3* db, QString templ,
                                       std::vector<PerMsgRecipient> recipients, bool splitMarks)
    : m_rows(rows), m_db(db), m_template(std::move(templ)), m_recipients(std::move(recipients)),
      m_splitMarks(splitMarks) {
    m_progressTotal = static_cast<qint64>(m_recipients.size());
    // m_done stays true until Open succeeds, so Step does nothing before it.
    m_done = true;
}

PerMsgComposerRows::~PerMsgComposerRows() = default;

// Every template token must resolve to a contact field. At the first one that does not, m_unknown
// names it and false is returned with the rows not opened. An empty recipient list opens as
// already done.
bool PerMsgComposerRows::Open() {
    ExtractFieldTokens(m_template, m_tokens);
    if (!m_tokens.isEmpty()) {
        m_fields = std::make_unique<ContactFieldReader>(m_db, m_tokens);
        for (size_t i = 0; i < m_fields->refs().size(); ++i) {
            if (m_fields->refs()[i].nameOfValue.isEmpty()) {
                m_unknown = m_tokens[static_cast<qsizetype>(i)];
                m_fields.reset();
                return false;
            }
        }
    }
    m_pieces = TemplatePieces(m_template);
    m_opened = true;
    m_done = m_recipients.empty();
    return true;
}

bool PerMsgComposerRows::Step(int maxRows) {
    if (Done() || !m_opened)
        return false;
    QStringList values;
    // Recipients are taken once each, in order, and m_next also advances past refused ones.
    // sendTime is moved out of the recipient, so each recipient is consumed as its row is made.
    for (int n = 0; n < maxRows && m_next < m_recipients.size(); ++n, ++m_next) {
        PerMsgRecipient& r = m_recipients[m_next];
        const NumberAcceptance accepted = AcceptNumber(QStringView(r.number));
        if (accepted.check != NumberCheck::Accepted) {
            ++m_refused;
            continue;
        }
        values.clear();
        // Without field tokens there is no field reader and values stays empty; otherwise values
        // are read for the trimmed number and the contact id.
        if (m_fields)
            m_fields->Read(values, r.number.trimmed(), r.contactId);
        const QString text = JoinPieces(m_pieces, [&](qsizetype k) {
            return k < values.size() ? QStringView(values[k]) : QStringView();
        });
        VIRTUAL_LIST_PERMSG::Message message;
        message.key = accepted.key;
        message.contactId = r.contactId;
        message.sendTime = std::move(r.sendTime);
        if (m_splitMarks)
            SplitPerMsgMark(text, &message.text, &message.mark);
        else
            message.text = text;
        m_rows.AppendMessage(std::move(message));
        ++m_rowsMade;
    }
    m_progressDone = static_cast<qint64>(m_next);
    // The field reader is released as soon as the last recipient has been made.
    if (m_next >= m_recipients.size()) {
        m_done = true;
        m_fields.reset();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

int LoadFailedRows(sqlite3* db, const std::vector<qint64>& sendIds, size_t from, size_t count,
                   VIRTUAL_LIST_PERMSG& rows) {
    // Reloads the failed records of sendIds[from, from + count), clipped to the list's end. It
    // takes numbers of failed sendInfo records with taskID 0, a sendType of 1 or none, and a
    // status other than kStatusUnknown, in rowid order. One statement is reset and rebound for
    // each id. The result is the number of rows appended, or -1 on a prepare or step failure, with
    // rows already appended left in place.
    SqlStatement st(db, "SELECT a.rowid,a.numOrMailAddr,b.content,b.timingTime FROM sendNums a,sendInfo b "
                        "WHERE a.sendID=b.sendID AND a.sendID=?1 AND a.taskID=0 AND b.isFail=1 AND "
                        "IFNULL(b.sendType,1)=1 AND "
                        "(a.status IS NULL OR a.status<>?2) ORDER BY a.rowid");
    if (!st.ok()) {
        LogSqlError(SqlErrorText(db), st.prepareResult(), "读取个性短信失败记录出错了");
        return -1;
    }
    int appended = 0;
    for (size_t i = from; i < sendIds.size() && i < from + count; ++i) {
        st.reset();
        st.bind(1, static_cast<int64_t>(sendIds[i])).bind(2, kStatusUnknown);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            const QString number = st.qtext(1);
            const std::optional<qint64> key = RecipientNumberKey(QStringView(number).trimmed());
            // A number that yields no key is logged and skipped without failing the load.
            if (!key) {
                LogWrite(g_logRun, "ERROR,LoadFailedRows号码不合法:" + LogEscape(number));
                continue;
            }
            VIRTUAL_LIST_PERMSG::Message message;
            message.key = *key;
            SplitPerMsgMark(st.qtext(2), &message.text, &message.mark);
            message.sendTime = st.qtext(3);
            // sourceId and sourceRowid tie the row back to its sendInfo and sendNums records.
            message.sourceId = sendIds[i];
            message.sourceRowid = st.int64(0);
            rows.AppendMessage(std::move(message));
            ++appended;
        }
        if (rc != SQLITE_DONE) {
            LogSqlError(SqlErrorText(db), rc, "读取个性短信失败记录出错了");
            return -1;
        }
    }
    return appended;
}

PerMsgResendRows::PerMsgResendRows(VIRTUAL_LIST_PERMSG& rows, sqlite3* db, std::vector<qint64> sendIds)
    : m_rows(rows), m_db(db), m_ids(std::move(sendIds)) {
    m_progressTotal = static_cast<qint64>(m_ids.size());
    // An empty id list is done from the start.
    m_done = m_ids.empty();
}

bool PerMsgResendRows::Step(int maxRows) {
    if (Done())
        return false;
    // Each Step loads maxRows ids, and at least one, rather than maxRows rows, so a single step
    // may append many messages. A failure ends the reload with m_failed set.
    const size_t count = static_cast<size_t>(std::max(1, maxRows));
    const int appended = LoadFailedRows(m_db, m_ids, m_next, count, m_rows);
    if (appended < 0) {
        m_failed = true;
        m_done = true;
        return false;
    }
    m_rowsMade += appended;
    m_next = std::min(m_ids.size(), m_next + count);
    m_progressDone = static_cast<qint64>(m_next);
    m_done = m_next >= m_ids.size();
    return !m_done;
}
