/*
 * Writes the sendInfo and sendNums rows of sends the program makes by itself, in stages the caller
 * drives. First comes a pending write or a hold, committed before the service call. A hold may
 * then turn into a pending or a failed record, and the outcome is written after the call.
 * WriteInteractiveRows and WriteMailRows insert numbers through one reused NumberInsert and hand
 * the new sendIDs and counts back in an AutoSendRecord. UpdateHeldRecords and WriteAutoSendOutcome
 * later walk that record. Each step runs in one SqlTransaction on the caller's connection, and
 * every failure returns before Commit.
 */
#include "automation/interactive_records.h"

#include "contacts/contact_fields.h"
#include "contacts/field_markers.h"
#include "core/log.h"
#include "core/sql.h"
#include "service/web_service_client.h"
#include "sms/send_records.h"
#include "sms/submission_hold.h"

#include <QDateTime>

#include <optional>

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// The statements below name the hold's isDraft value itself.
static_assert(kHeldRecord == 2);

// `held`: a hold record (isDraft kHeldRecord); else isDraft takes its default.
int InsertSendInfo(sqlite3* db, const QString& content, const QString& submitTime, qint64 sendId, int count,
                   int isFail, bool held = false) {
    // The held form writes isDraft as the literal 2, which the static_assert ties to kHeldRecord.
    // The other form leaves isDraft to the column default. Note that isFail is ?4 and count is ?5.
    SqlStatement st(
        db, held ? "INSERT INTO sendInfo (content,submitTime,sendID,isFail,count,isDraft) "
                   "VALUES(?1,?2,?3,?4,?5,2)"
                 : "INSERT INTO sendInfo (content,submitTime,sendID,isFail,count) VALUES(?1,?2,?3,?4,?5)");
    st.bind(1, content)
        .bind(2, submitTime)
        .bind(3, static_cast<int64_t>(sendId))
        .bind(4, isFail)
        .bind(5, count);
    return st.exec();
}

// The sendNums row of one number. `rrid` and `status` as given; a null
// status writes NULL.
class NumberInsert {
public:
    explicit NumberInsert(sqlite3* db)
        : m_st(db, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid,status) VALUES(?1,?2,?3,?4)") {}
    // Parameter 4 is set on every call, as text or NULL, so the status of the previous number
    // never carries over. The reset after exec lets the one prepared statement serve the next
    // number.
    int insert(qint64 sendId, std::string_view number, std::string_view rrid, const char* status) {
        m_st.bind(1, static_cast<int64_t>(sendId)).bind(2, number).bind(3, rrid);
        if (status)
            m_st.bind(4, status);
        else
            m_st.bindNull(4);
        const int rc = m_st.exec();
        m_st.reset();
        return rc;
    }
    int insert(qint64 sendId, const QString& number, std::string_view rrid, const char* status) {
        const QByteArray utf8 = number.toUtf8();
        return insert(sendId, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), rrid,
                      status);
    }

private:
    SqlStatement m_st;
};

// A transaction that is not active after construction counts as a failed begin and is logged under
// `who`.
bool Begin(sqlite3* db, SqlTransaction& tx, const char* who) {
    if (tx.active())
        return true;
    LogWrite(g_logRun, std::string("ERROR,") + who + " begin transaction,error info:" + SqlErrorText(db));
    return false;
}

bool Commit(sqlite3* db, SqlTransaction& tx, const char* who) {
    if (tx.commit() == SQLITE_OK)
        return true;
    LogWrite(g_logRun, std::string("ERROR,") + who + " commit transaction,error info:" + SqlErrorText(db));
    // A failed commit is rolled back here, so no transaction is left open on the caller's
    // connection.
    tx.rollback();
    return false;
}

QString Now() {
    return QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat));
}

// The mail loop's rows, pending (count 0, rrid '', "未知") or final.
qint64 WriteMailRows(sqlite3* db, bool pending, bool failed, const QString& content, int numberCount,
                     const QString& submitTime, std::string_view numbers, std::string_view rrid,
                     AutoSendRecord* record, const NumberHold* hold = nullptr, int holdOffset = 0) {
    // `pieces` decides how many sendNums rows are written, while the count uses numberCount. For
    // example, 140 characters to 3 numbers is 140 / 67 + 1 = 3 parts, so the count is 9.
    const std::vector<std::string> pieces = MailRecordNumbers(numbers, numberCount);
    const int count = MailRecordSegments(content) * numberCount;
    const qint64 sendId = AllocateSendId(db);
    // A sendID of 0 or below means allocation failed. 0 is also this function's failure result,
    // which callers read as nothing written.
    if (sendId <= 0) {
        LogWrite(g_logRun, "ERROR,WriteRecord INSERT出错！sql=SELECT MAX(sendID) FROM sendInfo info:" +
                               SqlErrorText(db));
        return 0;
    }
    SqlTransaction tx(db);
    if (!Begin(db, tx, "WriteRecord"))
        return 0;
    // A pending row keeps count 0 until WriteAutoSendOutcome writes the real count. A final row
    // gets its count at once.
    if (InsertSendInfo(db, content, submitTime, sendId, pending ? 0 : count, failed ? 1 : 0) != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR,WriteRecord INSERT出错！sql=INSERT INTO sendInfo "
                           "(content,submitTime,count,isFail,sendID) info:" +
                               SqlErrorText(db));
        return 0;
    }
    // With a hold, MoveHeldNumbers takes pieces.size() held rows, starting at firstRowid +
    // holdOffset, into the new sendID. It is passed kStatusUnknown and the count. Any result but
    // HoldStep::None aborts the write.
    if (hold) {
        // The batch's numbers come out of the send's hold, in list order.
        if (MoveHeldNumbers(db, hold->sendId, hold->firstRowid + holdOffset, static_cast<int>(pieces.size()),
                            sendId, kStatusUnknown, count) != HoldStep::None) {
            LogWrite(g_logRun, "ERROR,WriteRecord 移出未提交号码出错:" + SqlErrorText(db));
            return 0;
        }
    }
    NumberInsert rows(db);
    // The range is empty when holding, because the numbers were moved above. Otherwise there is
    // one row per piece.
    for (const std::string& number : hold ? std::vector<std::string>() : pieces) {
        // Pending rows get an empty rrid and the unknown status. Final rows get the service's rrid
        // and a NULL status.
        const int rc = pending ? rows.insert(sendId, number, "", kStatusUnknown)
                               : rows.insert(sendId, number, rrid, nullptr);
        if (rc != SQLITE_OK) {
            // The job row goes too: a record whose numbers are half missing
            // would tell the user the wrong recipients.
            LogWrite(g_logRun, "ERROR,WriteRecord存入号码列表错,SQL= INSERT INTO sendNums "
                               "(sendID,numOrMailAddr,rrid), error info:" +
                                   SqlErrorText(db));
            return 0;
        }
    }
    if (!Commit(db, tx, "WriteRecord"))
        return 0;
    // `record` is filled only after the commit, so a failed write leaves it as passed in.
    // WriteRecordPending clears it first.
    if (record) {
        record->sendIds = {sendId};
        record->counts = {count};
    }
    return sendId;
}

} // namespace

int InteractiveSegments(const QString& text) {
    // Ceiling division: 70 characters is 1 part, 71 is 2, and an empty text is 0.
    return static_cast<int>((text.size() + 69) / 70);
}

int MailRecordSegments(const QString& content) {
    const qsizetype length = content.size();
    // Up to 70 characters is one part. Longer texts count 67 per part plus one, so 71 gives 2 and
    // 134 gives 3.
    return length <= 70 ? 1 : static_cast<int>(length / 67 + 1);
}

std::vector<std::string> MailRecordNumbers(std::string_view numbers, int numberCount) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    // Stops at numberCount pieces or at the end of the text, whichever comes first. Numbers after
    // the limit are ignored.
    while (static_cast<int>(pieces.size()) < numberCount && pos < numbers.size()) {
        size_t comma = numbers.find(',', pos);
        if (comma == std::string_view::npos)
            comma = numbers.size();
        std::string_view piece = numbers.substr(pos, comma - pos);
        // When no comma was found, pos lands one past the end, which ends the loop.
        pos = comma + 1;
        // Empty pieces do not count toward numberCount: "a,,b" with count 2 gives "a" and "b".
        if (!piece.empty())
            pieces.emplace_back(piece);
    }
    return pieces;
}

namespace {

// The rows of WriteInteractiveRecord, pending or (`held`) as a hold: isDraft
// kHeldRecord, isFail 1, the counts already charged, status NULL.
bool WriteInteractiveRows(sqlite3* db, bool personalised, const std::vector<NUM_CONTENT>& items,
                          AutoSendRecord& record, bool held, const RecordAlongside& alongside) {
    // Cleared first so that any failure leaves `record` empty. It is filled from `pending` only
    // after the commit.
    record = AutoSendRecord();
    if (!db || items.empty())
        return false;
    // A personalised send reserves one id per item, and item i uses firstId + i. A shared text
    // uses one id for all items.
    const int64_t idCount = personalised ? static_cast<int64_t>(items.size()) : 1;
    const qint64 firstId = AllocateId(db, "sendInfo", "sendID", idCount);
    if (firstId <= 0) {
        LogWrite(g_logRun, "ERROR,互动短信写发送记录出错了,取发送编号:" + SqlErrorText(db));
        return false;
    }
    const QString now = Now();
    SqlTransaction tx(db);
    if (!Begin(db, tx, "互动短信写发送记录出错了"))
        return false;
    NumberInsert rows(db);
    AutoSendRecord pending;
    for (size_t i = 0; i < items.size(); ++i) {
        const NUM_CONTENT& item = items[i];
        const qint64 sendId = personalised ? firstId + static_cast<qint64>(i) : firstId;
        // A held number's status is NULL, and a pending number's is the unknown status. Every rrid
        // starts empty.
        if (rows.insert(sendId, item.number, "", held ? nullptr : kStatusUnknown) != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,互动短信写个性短信发送号码出错了," + SqlErrorText(db));
            return false;
        }
        if (personalised) {
            const int count = InteractiveSegments(item.text);
            // Held rows carry their real count and isFail 1 from the start. Pending rows carry 0
            // for both until the outcome is written.
            if (InsertSendInfo(db, item.text, now, sendId, held ? count : 0, held ? 1 : 0, held) !=
                SQLITE_OK) {
                LogWrite(g_logRun, "ERROR,互动短信写个性短信内容出错了," + SqlErrorText(db));
                return false;
            }
            pending.sendIds.push_back(sendId);
            pending.counts.push_back(count);
        }
    }
    if (!personalised) {
        // The shared row takes the last item's text. Three items with a 75-character text give 2
        // parts x 3 = 6.
        const QString& content = items.back().text;
        const int count = InteractiveSegments(content) * static_cast<int>(items.size());
        if (InsertSendInfo(db, content, now, firstId, held ? count : 0, held ? 1 : 0, held) != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,互动短信写发送记录出错了," + SqlErrorText(db));
            return false;
        }
        pending.sendIds.push_back(firstId);
        pending.counts.push_back(count);
    }
    // The caller's extra writes run before the commit, inside the same transaction. Their false
    // leaves the whole send uncommitted.
    if (alongside && !alongside(db))
        return false;
    if (!Commit(db, tx, "互动短信写发送记录出错了"))
        return false;
    record = std::move(pending);
    return true;
}

// One transaction over the hold records of `record`: `infoSql` (?1 the
// sendID) must change exactly one held row each, `numsSql` (?1 the sendID)
// runs on its numbers when given.
bool UpdateHeldRecords(sqlite3* db, const AutoSendRecord& record, const char* infoSql, const char* numsSql,
                       const char* who) {
    if (!db || record.empty())
        return false;
    SqlTransaction tx(db);
    if (!Begin(db, tx, who))
        return false;
    SqlStatement info(db, infoSql);
    std::optional<SqlStatement> nums;
    if (numsSql)
        nums.emplace(db, numsSql);
    for (const qint64 id : record.sendIds) {
        // The statement is reused across ids, so it is reset before each new bind.
        info.reset();
        // Exactly one changed row is required. The callers' WHERE matches only rows still held
        // (isDraft=2), so a row already released or gone fails the whole step.
        if (info.bind(1, static_cast<int64_t>(id)).exec() != SQLITE_OK || sqlite3_changes(db) != 1) {
            LogWrite(g_logRun,
                     std::string("ERROR,") + who + ",sendID=" + std::to_string(id) + "," + SqlErrorText(db));
            return false;
        }
        if (nums) {
            nums->reset();
            if (nums->bind(1, static_cast<int64_t>(id)).exec() != SQLITE_OK) {
                LogWrite(g_logRun, std::string("ERROR,") + who + "," + SqlErrorText(db));
                return false;
            }
        }
    }
    return Commit(db, tx, who);
}

} // namespace

bool WriteInteractiveRecord(sqlite3* db, bool personalised, const std::vector<NUM_CONTENT>& items,
                            AutoSendRecord& record, const RecordAlongside& alongside) {
    return WriteInteractiveRows(db, personalised, items, record, false, alongside);
}

bool WriteInteractiveHold(sqlite3* db, bool personalised, const std::vector<NUM_CONTENT>& items,
                          AutoSendRecord& record, const RecordAlongside& alongside) {
    return WriteInteractiveRows(db, personalised, items, record, true, alongside);
}

// Clears the charged count and isFail and gives every number the unknown status. The held rows
// then look like a WriteInteractiveRecord pending write, ready for WriteAutoSendOutcome.
bool MakeInteractiveHoldPending(sqlite3* db, const AutoSendRecord& record) {
    return UpdateHeldRecords(
        db, record, "UPDATE sendInfo SET isDraft=0,isFail=0,count=0 WHERE sendID=?1 AND isDraft=2",
        "UPDATE sendNums SET status='未知' WHERE sendID=?1", "自动发送号码转为未知出错了");
}

bool FailInteractiveHold(sqlite3* db, const AutoSendRecord& record) {
    // Only sendInfo changes. The count and isFail 1 stay as the hold wrote them, and the numbers
    // keep their NULL status.
    return UpdateHeldRecords(db, record,
                             "UPDATE sendInfo SET isDraft=0,isFail=1 WHERE sendID=?1 AND isDraft=2", nullptr,
                             "自动发送号码转为失败记录出错了");
}

bool WriteAutoSendOutcome(sqlite3* db, const AutoSendRecord& record, int wrapperResult, CallOutcome transport,
                          const std::string& rrid) {
    if (!db || record.empty())
        return false;
    const SmsSendOutcome outcome = OutcomeOfCall(wrapperResult, transport);
    // Returns true without touching the rows, because an unknown outcome is not a write failure.
    if (outcome == SmsSendOutcome::Unknown) {
        // No answer came: the rows stay "未知" and uncounted, never success.
        LogWrite(g_logRun, "WARN,自动发送结果未知,sendID=" + std::to_string(record.sendIds.front()));
        return true;
    }
    const bool sent = outcome == SmsSendOutcome::Sent;
    SqlTransaction tx(db);
    if (!Begin(db, tx, "自动发送写发送结果出错了"))
        return false;
    SqlStatement info(db, "UPDATE sendInfo SET count=?1,isFail=?2 WHERE sendID=?3");
    // Only a sent outcome stores the rrid. The sendID is ?2 in both texts, so the bind below fits
    // either.
    SqlStatement nums(db, sent ? "UPDATE sendNums SET rrid=?1,status=NULL WHERE sendID=?2"
                               : "UPDATE sendNums SET status=NULL WHERE sendID=?2");
    for (size_t i = 0; i < record.sendIds.size(); ++i) {
        const int64_t sendId = record.sendIds[i];
        // A missing count entry gives 0 instead of reading past `counts`.
        const int count = i < record.counts.size() ? record.counts[i] : 0;
        // The count is written for a refusal too. isFail is 0 only when the send went out.
        info.bind(1, count).bind(2, sent ? 0 : 1).bind(3, sendId);
        if (sent)
            nums.bind(1, std::string_view(rrid));
        nums.bind(2, sendId);
        if (info.exec() != SQLITE_OK || nums.exec() != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,自动发送写发送结果出错了," + SqlErrorText(db));
            return false;
        }
        // Both statements are reset after each id so they can be bound again for the next one.
        info.reset();
        nums.reset();
    }
    return Commit(db, tx, "自动发送写发送结果出错了");
}

int SendAndRecordInteractive(sqlite3* db, CWebServiceClient& client, bool personalised,
                             const std::vector<NUM_CONTENT>& items,
                             const std::function<int(std::string& rrid)>& call,
                             const RecordAlongside& alongside) {
    AutoSendRecord record;
    // Without a callable or a committed pending write, the service is never called and -1 is
    // returned.
    if (!call || !WriteInteractiveRecord(db, personalised, items, record, alongside))
        return -1;
    std::string rrid;
    const int result = call(rrid);
    // The result of the outcome write is not checked. The wrapper's result is returned either way,
    // and a failed update leaves the rows pending.
    WriteAutoSendOutcome(db, record, result, client.LastCallOutcome(), rrid);
    return result;
}

qint64 WriteRecord(sqlite3* db, bool failed, const QString& content, int numberCount,
                   const QString& submitTime, std::string_view numbers, std::string_view rrid) {
    if (!db)
        return 0;
    // A final write: no record is handed out, and `failed` sets isFail directly.
    return WriteMailRows(db, false, failed, content, numberCount, submitTime, numbers, rrid, nullptr);
}

bool WriteRecordPending(sqlite3* db, const QString& content, int numberCount, const QString& submitTime,
                        std::string_view numbers, AutoSendRecord& record, const NumberHold* hold,
                        int holdOffset) {
    record = AutoSendRecord();
    if (!db)
        return false;
    // Pending rows with an empty rrid. Any nonzero sendID counts as success.
    return WriteMailRows(db, true, false, content, numberCount, submitTime, numbers, "", &record, hold,
                         holdOffset) != 0;
}

bool FillAutoSendTexts(sqlite3* db, const QString& content, std::vector<NUM_CONTENT>& items) {
    QStringList fields;
    ExtractFieldTokens(content, fields);
    // Without markers, every item gets the plain content and false means not personalised.
    if (fields.isEmpty()) {
        for (NUM_CONTENT& item : items)
            item.text = content;
        return false;
    }
    ContactFieldReader reader(db, fields);
    QStringList values;
    for (NUM_CONTENT& item : items) {
        item.text = content;
        values.clear();
        // Values are paired with fields by index up to the shorter list, so a marker without a
        // value stays in the text.
        reader.Read(values, item.number, 0);
        for (int i = 0; i < fields.size() && i < values.size(); ++i)
            item.text.replace(QStringLiteral("<%") + fields[i] + QStringLiteral("%>"), values[i]);
    }
    // Always true here, since the case without fields returned above.
    return !fields.isEmpty();
}
