/*
 * Keeps a job's not-yet-submitted numbers as hidden hold records (isDraft kHeldRecord) in the send
 * database, and keeps matching zero-count mark rows in the statistics database. WriteNumberHold
 * guarantees that a hold's sendNums rows have consecutive rowids; MoveHeldNumbers relies on that
 * to move one batch by rowid range, and it removes the hold once it is empty. SettleHold turns
 * whatever is left into a failed record. WriteHoldMarks stores each hold's charge mark, and
 * ForgetHoldMarks drops the mark once the hold is gone. At start, ReleaseLeftoverHolds flips the
 * surviving holds to failed records and recounts them under their saved marks, and FindCutSends
 * and LeftoverHoldsMessage build what the user is told.
 */
#include "sms/submission_hold.h"

#include "core/log.h"
#include "core/sql.h"
#include "sms/send_records.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Translation context shared by every line of the start-up message.
QString HoldTr(const char* text) {
    return QCoreApplication::translate("SubmissionHold", text);
}

// The statistics row of a released hold, after the system commit: under the
// mark its job left with the hold, which it replaces.
void CountReleased(sqlite3* customerDb, const std::vector<ReleasedHold>& released,
                   const std::vector<qint64>& charged) {
    // released and charged are parallel vectors: charged[i] is the count column read for
    // released[i].
    if (!customerDb || released.empty())
        return;
    SqlTransaction tx(customerDb);
    if (!tx.active())
        return;
    SqlStatement mark(customerDb, "SELECT IFNULL(mark,'') FROM CountmsgRecord WHERE sendID=?1 LIMIT 1");
    SqlStatement drop(customerDb, "DELETE FROM CountmsgRecord WHERE sendID=?1");
    SqlStatement ins(customerDb,
                     "insert into CountmsgRecord(sendID,mark,submitTime,isFail,msgcount,numcount) "
                     "values(?1,?2,?3,1,?4,?5)");
    for (size_t i = 0; i < released.size(); ++i) {
        const auto id = static_cast<int64_t>(released[i].sendId);
        mark.reset();
        mark.bind(1, id);
        // A hold without a mark row is counted under an empty mark.
        const QString jobMark = mark.step() == SQLITE_ROW ? mark.qtext(0) : QString();
        drop.reset();
        ins.reset();
        ins.bind(1, id)
            .bind(2, jobMark)
            .bind(3, released[i].submitTime)
            .bind(4, static_cast<int64_t>(charged[i]))
            .bind(5, static_cast<int64_t>(released[i].numbers));
        // All rows or none: a mark dropped without its replacement would
        // lose the hold from the statistics.
        if (drop.bind(1, id).exec() != SQLITE_OK || ins.exec() != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,CountmsgRecord INSERT出错！sql=insert into CountmsgRecord info:" +
                                   std::string(sqlite3_errmsg(customerDb)));
            return;
        }
    }
    if (tx.commit() != SQLITE_OK)
        LogWrite(g_logRun, "ERROR,写短信记录出错了commit transaction,error info:" +
                               std::string(sqlite3_errmsg(customerDb)));
}

// The holds of one send: a personalised send holds one record per number,
// all with its submit time.
struct HoldGroup {
    int sendType = 1;
    QString submitTime;
    QString content; // of its first record
    // Hold records that fall in the group.
    qint64 records = 0;
    qint64 numbers = 0;
    // Unknown numbers of the whole send, taken from its holds.
    qint64 unknown = 0;
};

// Once every hold is released, the mark rows of holds (WriteHoldMarks) that
// are left belong to sends a run ended before they could drop them.
void DropStaleHoldMarks(sqlite3* customerDb) {
    // The zero counts match only the rows WriteHoldMarks writes. Rows inserted by CountReleased
    // carry a number count of at least 1, because holds without numbers are never released, so
    // those rows stay.
    if (customerDb &&
        ExecSql(nullptr, customerDb,
                "DELETE FROM CountmsgRecord WHERE isFail=1 AND msgcount=0 AND numcount=0") != SQLITE_OK)
        LogWrite(g_logRun,
                 "ERROR,CountmsgRecord DELETE出错！info:" + std::string(sqlite3_errmsg(customerDb)));
}

std::vector<HoldGroup> GroupHolds(const std::vector<ReleasedHold>& released) {
    std::vector<HoldGroup> groups;
    for (const ReleasedHold& r : released) {
        // A group is a run of adjacent holds with the same submit time and send type, so a send's
        // holds must come together; ReleaseLeftoverHolds reads them in rowid order.
        if (groups.empty() || groups.back().submitTime != r.submitTime ||
            groups.back().sendType != r.sendType)
            groups.push_back({r.sendType, r.submitTime, r.content, 0, 0, 0});
        HoldGroup& g = groups.back();
        g.records += 1;
        // A multi-part SMS holds each number once per part: the send knows
        // how many numbers that is.
        g.numbers = r.sendNumbers >= 0 ? r.sendNumbers : g.numbers + r.numbers;
        // unknownNumbers is the same on every hold of a send, so the last hold stands for the
        // group.
        g.unknown = r.unknownNumbers;
    }
    return groups;
}

// Fills in, on every hold of `released`, what its whole send left: the
// numbers held (each once) and those in its sent record still "未知" (the
// call that was on the wire when the run ended). Before the holds are released.
bool CountSendsOfHolds(sqlite3* db, std::vector<ReleasedHold>& released) {
    // Counts distinct addresses over all holds of the send, so a number held once per content part
    // counts once. It sees only records still at isDraft 2, which is why it must run before the
    // holds are released.
    SqlStatement held(db,
                      "SELECT COUNT(DISTINCT n.numOrMailAddr) FROM sendInfo i JOIN sendNums n ON "
                      "n.sendID=i.sendID WHERE i.isDraft=2 AND i.submitTime=?1 AND IFNULL(i.sendType,1)=?2");
    // Numbers in the send's sent, not failed, records whose status is still kStatusUnknown.
    SqlStatement unknown(db, "SELECT COUNT(DISTINCT n.numOrMailAddr) FROM sendInfo i JOIN sendNums n ON "
                             "n.sendID=i.sendID WHERE i.isDraft=0 AND i.isFail=0 AND i.submitTime=?1 AND "
                             "IFNULL(i.sendType,1)=?2 AND n.status=?3");
    size_t first = 0;
    while (first < released.size()) {
        // Finds the run of adjacent holds that share submit time and send type, so each run is
        // queried once for all of its holds.
        size_t end = first;
        while (end < released.size() && released[end].submitTime == released[first].submitTime &&
               released[end].sendType == released[first].sendType)
            ++end;
        held.reset();
        held.bind(1, released[first].submitTime).bind(2, released[first].sendType);
        unknown.reset();
        unknown.bind(1, released[first].submitTime).bind(2, released[first].sendType).bind(3, kStatusUnknown);
        // A failed read stops the whole count, and the caller then releases nothing.
        if (held.step() != SQLITE_ROW || unknown.step() != SQLITE_ROW)
            return false;
        for (size_t i = first; i < end; ++i) {
            released[i].sendNumbers = held.int64(0);
            released[i].unknownNumbers = unknown.int64(0);
        }
        first = end;
    }
    return true;
}

} // namespace

NumberHold WriteNumberHold(sqlite3* db, const QString& content, const QString& submitTime, int charge,
                           const std::vector<std::string>& numbers) {
    // The id is taken before the transaction opens, and a non-positive id is treated as failure.
    const qint64 id = AllocateId(db, "sendInfo", "sendID");
    SqlTransaction tx(db);
    if (id <= 0 || !tx.active()) {
        LogWrite(g_logRun, "ERROR,WriteRecord 保存未提交号码出错:" + std::string(sqlite3_errmsg(db)));
        return {};
    }
    SqlStatement info(db, "INSERT INTO sendInfo (content,submitTime,count,isDraft,isFail,sendID,sendType) "
                          "VALUES(?1,?2,?3,?4,1,?5,1)");
    info.bind(1, content)
        .bind(2, submitTime)
        .bind(3, charge)
        .bind(4, kHeldRecord)
        .bind(5, static_cast<int64_t>(id));
    int rc = info.exec();
    // Numbers go in without status; MoveHeldNumbers sets the status when they leave the hold.
    SqlStatement nums(db, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid,status) VALUES(?1,?2,'',NULL)");
    nums.bind(1, static_cast<int64_t>(id));
    // With no numbers the hold is still committed, with firstRowid 0, and the next start removes
    // it as empty.
    NumberHold hold{id, 0};
    for (size_t i = 0; rc == SQLITE_OK && i < numbers.size(); ++i) {
        nums.reset();
        rc = nums.bind(2, numbers[i]).exec();
        // Example: if the first number lands at rowid 500, the third must be 502. Any gap sets
        // SQLITE_CORRUPT, which ends the loop and rolls the hold back.
        const qint64 rowid = sqlite3_last_insert_rowid(db);
        if (i == 0)
            hold.firstRowid = rowid;
        else if (rc == SQLITE_OK && rowid != hold.firstRowid + static_cast<qint64>(i))
            rc = SQLITE_CORRUPT; // a batch finds its numbers by rowid: they must follow one another
    }
    if (rc != SQLITE_OK || tx.commit() != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR,WriteRecord 保存未提交号码出错:" + std::string(sqlite3_errmsg(db)));
        tx.rollback();
        return {};
    }
    return hold;
}

// The start's look-up names the value itself, so the partial index on held
// records (core/database.cpp) serves it.
static_assert(kHeldRecord == 2);

std::vector<ReleasedHold> ReleaseLeftoverHolds(sqlite3* db, sqlite3* customerDb) {
    std::vector<ReleasedHold> released;
    std::vector<qint64> charged;
    if (!db)
        return released;
    SqlTransaction tx(db);
    if (!tx.active()) {
        LogWrite(g_logRun, "ERROR,未提交的发送号码转为失败记录时出错,begin transaction:" +
                               std::string(sqlite3_errmsg(db)));
        return released;
    }
    // Holds without numbers are deleted rather than turned into failed records, and they stay out
    // of the statistics.
    std::vector<qint64> empty;
    {
        // The enclosing block finishes this read before the same rows are updated below. Rowid
        // order keeps a send's holds adjacent for CountSendsOfHolds and GroupHolds.
        SqlStatement holds(db, "SELECT sendID,IFNULL(sendType,1),content,submitTime,IFNULL(count,0),"
                               "(SELECT COUNT(*) FROM sendNums n WHERE n.sendID=i.sendID) "
                               "FROM sendInfo i WHERE isDraft=2 ORDER BY rowid");
        int rc;
        while ((rc = holds.step()) == SQLITE_ROW) {
            ReleasedHold r;
            r.sendId = holds.int64(0);
            r.sendType = static_cast<int>(holds.int64(1));
            r.content = holds.qtext(2);
            r.submitTime = holds.qtext(3);
            r.numbers = holds.int64(5);
            if (r.numbers == 0) {
                empty.push_back(r.sendId);
                continue;
            }
            // Pushed together with released so the two vectors stay index-aligned for
            // CountReleased.
            charged.push_back(holds.int64(4));
            released.push_back(std::move(r));
        }
        // Counted while the holds still have isDraft 2, since the held query sees only those.
        if (rc != SQLITE_DONE || !CountSendsOfHolds(db, released)) {
            LogWrite(g_logRun,
                     "ERROR,未提交的发送号码转为失败记录时出错,select:" + std::string(sqlite3_errmsg(db)));
            // Nothing has been written yet, so every hold waits for a later start.
            return {};
        }
    }
    // With nothing to release, only the mark rows left by earlier runs are cleaned up.
    if (released.empty() && empty.empty()) {
        DropStaleHoldMarks(customerDb);
        return released;
    }
    // The isDraft guard changes only rows that are still holds.
    SqlStatement fail(db, "UPDATE sendInfo SET isDraft=0,isFail=1 WHERE sendID=?1 AND isDraft=?2");
    SqlStatement drop(db, "DELETE FROM sendInfo WHERE sendID=?1 AND isDraft=?2");
    SqlStatement dropAttachments(db, "DELETE FROM attachmentContent WHERE sendID=?1");
    int rc = SQLITE_OK;
    for (size_t i = 0; rc == SQLITE_OK && i < released.size(); ++i) {
        fail.reset();
        rc = fail.bind(1, static_cast<int64_t>(released[i].sendId)).bind(2, kHeldRecord).exec();
    }
    for (size_t i = 0; rc == SQLITE_OK && i < empty.size(); ++i) {
        drop.reset();
        dropAttachments.reset();
        rc = drop.bind(1, static_cast<int64_t>(empty[i])).bind(2, kHeldRecord).exec();
        if (rc == SQLITE_OK)
            rc = dropAttachments.bind(1, static_cast<int64_t>(empty[i])).exec();
    }
    // On failure no hold is released, and neither the statistics nor the stale marks are touched.
    if (rc != SQLITE_OK || tx.commit() != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR,未提交的发送号码转为失败记录时出错:" + std::string(sqlite3_errmsg(db)));
        tx.rollback();
        return {};
    }
    if (!released.empty()) {
        std::string line = "WARN,上次运行中断，未提交的发送号码已转为发送失败记录:";
        for (const HoldGroup& g : GroupHolds(released))
            line += "submitTime=" + LogEscape(g.submitTime) + ",sendType=" + std::to_string(g.sendType) +
                    ",records=" + std::to_string(g.records) + ",numbers=" + std::to_string(g.numbers) + ";";
        LogWrite(g_logRun, line);
    }
    // Runs only after the send database has committed, so a statistics row exists only for a hold
    // actually released. It runs before DropStaleHoldMarks, so the marks it reads are still there.
    CountReleased(customerDb, released, charged);
    DropStaleHoldMarks(customerDb);
    return released;
}

std::vector<CutSend> FindCutSends(sqlite3* db, qint64 afterRowid, const std::vector<ReleasedHold>& released) {
    std::vector<CutSend> cut;
    if (!db || afterRowid < 0)
        return cut;
    // The bare content is that of the row MIN() picks: the send's first record.
    SqlStatement st(db,
                    "SELECT MIN(n.rowid),IFNULL(i.sendType,1),i.submitTime,i.content,"
                    "COUNT(DISTINCT n.numOrMailAddr) FROM sendNums n JOIN sendInfo i ON i.sendID=n.sendID "
                    "WHERE n.rowid>?1 AND i.isDraft=0 AND i.isFail=0 AND n.status=?2 "
                    "GROUP BY i.submitTime,IFNULL(i.sendType,1) ORDER BY 1");
    st.bind(1, static_cast<int64_t>(afterRowid)).bind(2, kStatusUnknown);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        CutSend send;
        send.sendType = static_cast<int>(st.int64(1));
        send.submitTime = st.qtext(2);
        send.content = st.qtext(3);
        send.unknownNumbers = st.int64(4);
        // Sends with a released hold are left out, because CountSendsOfHolds already put their
        // unknown numbers on the hold's message line.
        const bool told = std::any_of(released.begin(), released.end(), [&](const ReleasedHold& r) {
            return r.submitTime == send.submitTime && r.sendType == send.sendType;
        });
        if (!told)
            cut.push_back(std::move(send));
    }
    if (rc != SQLITE_DONE) {
        LogWrite(g_logRun,
                 "ERROR,上次运行中断时发送结果未知的号码查询出错:" + std::string(sqlite3_errmsg(db)));
        return {};
    }
    return cut;
}

qint64 LastNumberRowid(sqlite3* db) {
    if (!db)
        return -1;
    SqlStatement st(db, "SELECT IFNULL(MAX(rowid),0) FROM sendNums");
    // IFNULL makes an empty table 0, so -1 comes only from a failed read, which FindCutSends turns
    // into an empty result.
    return st.step() == SQLITE_ROW ? st.int64(0) : -1;
}

QString LeftoverHoldsMessage(const std::vector<ReleasedHold>& released, const std::vector<CutSend>& cut) {
    if (released.empty() && cut.empty())
        return {};
    const auto shortened = [](const QString& content) {
        // simplified() joins lines and collapses spaces before the cut; a 25-character text keeps
        // 20 characters and gets an ellipsis.
        QString text = content.simplified();
        if (text.size() > 20)
            text = text.left(20) + QStringLiteral("…");
        return text;
    };
    QStringList lines;
    // Total unknown numbers over both lists; any unknown number at all adds the closing note on
    // where to find them.
    qint64 unknown = 0;
    for (const HoldGroup& g : GroupHolds(released)) {
        QString line = HoldTr("“%1”（%2 提交）：%3 个号码未发送")
                           .arg(shortened(g.content), g.submitTime, QString::number(g.numbers));
        if (g.unknown > 0) {
            line += HoldTr("，另有 %1 个号码发送结果未知").arg(g.unknown);
            unknown += g.unknown;
        }
        lines << line;
    }
    for (const CutSend& send : cut) {
        lines << HoldTr("“%1”（%2 提交）：%3 个号码发送结果未知")
                     .arg(shortened(send.content), send.submitTime, QString::number(send.unknownNumbers));
        unknown += send.unknownNumbers;
    }
    // The heading speaks of unsubmitted numbers whenever a hold was released, and otherwise only
    // of unknown outcomes.
    QString message = (released.empty() ? HoldTr("上次运行在发送途中中断，以下发送有号码发送结果未知：")
                                        : HoldTr("上次运行在发送途中中断，以下发送有号码未提交给服务器：")) +
                      QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    if (!released.empty())
        message += QLatin1Char('\n') + HoldTr("这些号码已记入发送失败记录，可在“发送失败记录”中重发。");
    if (unknown > 0)
        message += QLatin1Char('\n') +
                   HoldTr("发送结果未知的号码在“发送成功记录”中，状态为“未知”，请核对后再决定是否重发。");
    return message;
}

void WriteHoldMarks(sqlite3* customerDb, const std::vector<HoldMark>& marks, const QString& submitTime) {
    if (!customerDb || marks.empty())
        return;
    SqlTransaction tx(customerDb);
    if (!tx.active())
        return;
    // The zero counts make these rows marks, which is the shape DropStaleHoldMarks and
    // ForgetHoldMarks delete; CountReleased replaces a mark with the real counts.
    SqlStatement ins(customerDb,
                     "insert into CountmsgRecord(sendID,mark,submitTime,isFail,msgcount,numcount) "
                     "values(?1,?2,?3,1,0,0)");
    for (const HoldMark& hold : marks) {
        ins.reset();
        if (ins.bind(1, static_cast<int64_t>(hold.holdId)).bind(2, hold.mark).bind(3, submitTime).exec() !=
            SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,CountmsgRecord INSERT出错！sql=insert into CountmsgRecord info:" +
                                   std::string(sqlite3_errmsg(customerDb)));
            return; // all marks or none
        }
    }
    if (tx.commit() != SQLITE_OK)
        LogWrite(g_logRun, "ERROR,写短信记录出错了commit transaction,error info:" +
                               std::string(sqlite3_errmsg(customerDb)));
}

void ForgetHoldMarks(sqlite3* db, sqlite3* customerDb, const std::vector<qint64>& holdIds) {
    if (!db || !customerDb || holdIds.empty())
        return;
    SqlTransaction tx(customerDb);
    if (!tx.active())
        return;
    SqlStatement exists(db, "SELECT 1 FROM sendInfo WHERE sendID=?1 AND isDraft=?2");
    // Only a zero-count row is dropped, so a row that already carries real counts for this send id
    // stays.
    SqlStatement drop(
        customerDb, "DELETE FROM CountmsgRecord WHERE sendID=?1 AND isFail=1 AND numcount=0 AND msgcount=0");
    for (const qint64 id : holdIds) {
        exists.reset();
        exists.bind(1, static_cast<int64_t>(id)).bind(2, kHeldRecord);
        if (exists.step() != SQLITE_DONE)
            continue; // still held (or unreadable): its mark stays for the next start
        drop.reset();
        drop.bind(1, static_cast<int64_t>(id)).exec();
    }
    if (tx.commit() != SQLITE_OK)
        LogWrite(g_logRun, "ERROR,CountmsgRecord DELETE出错！commit transaction,error info:" +
                               std::string(sqlite3_errmsg(customerDb)));
}

namespace {

HoldStep RemoveHold(sqlite3* db, int64_t hold) {
    // Deletes the record, then its numbers, then its attachments, stopping at the first failure
    // with Remove; the partial work stays in the caller's transaction.
    for (const char* sql : {"DELETE FROM sendInfo WHERE sendID=?1", "DELETE FROM sendNums WHERE sendID=?1",
                            "DELETE FROM attachmentContent WHERE sendID=?1"}) {
        SqlStatement st(db, sql);
        if (st.bind(1, hold).exec() != SQLITE_OK)
            return HoldStep::Remove;
    }
    return HoldStep::None;
}

// SQLITE_ROW while the hold has numbers, SQLITE_DONE when it has none.
int HoldHasNumbers(sqlite3* db, int64_t hold) {
    SqlStatement left(db, "SELECT 1 FROM sendNums WHERE sendID=?1 LIMIT 1");
    left.bind(1, hold);
    return left.step();
}

} // namespace

HoldStep MoveHeldNumbers(sqlite3* db, qint64 holdId, qint64 firstRowid, int count, qint64 toId,
                         const char* status, int charge) {
    const auto hold = static_cast<int64_t>(holdId);
    // Example: firstRowid 500 and count 3 move rows 500 to 502, and only while those rows still
    // belong to this hold.
    SqlStatement move(db,
                      "UPDATE sendNums SET sendID=?1,status=?2 WHERE sendID=?3 AND rowid BETWEEN ?4 AND ?5");
    move.bind(1, static_cast<int64_t>(toId));
    if (status)
        move.bind(2, status);
    else
        move.bindNull(2);
    move.bind(3, hold)
        .bind(4, static_cast<int64_t>(firstRowid))
        .bind(5, static_cast<int64_t>(firstRowid + count - 1));
    // Fewer changes than count means some rows were gone or already moved, so the step fails
    // before the charge is touched.
    if (move.exec() != SQLITE_OK || sqlite3_changes(db) != count)
        return HoldStep::Numbers;
    // A charge of 0 leaves the count as it is.
    if (charge != 0) {
        SqlStatement less(db, "UPDATE sendInfo SET count=count-?1 WHERE sendID=?2");
        if (less.bind(1, charge).bind(2, hold).exec() != SQLITE_OK)
            return HoldStep::Count;
    }
    // The batch that empties the hold removes it in the same transaction.
    const int rc = HoldHasNumbers(db, hold);
    if (rc == SQLITE_DONE)
        return RemoveHold(db, hold);
    // A failed look-up reports Numbers even though the move itself succeeded.
    return rc == SQLITE_ROW ? HoldStep::None : HoldStep::Numbers;
}

HoldStep SettleHold(sqlite3* db, qint64 holdId, int* numbers) {
    const auto hold = static_cast<int64_t>(holdId);
    // The count is read before the hold can be removed below.
    if (numbers) {
        SqlStatement count(db, "SELECT COUNT(*) FROM sendNums WHERE sendID=?1");
        count.bind(1, hold);
        if (count.step() != SQLITE_ROW)
            return HoldStep::Numbers;
        *numbers = static_cast<int>(count.int64(0));
    }
    const int rc = HoldHasNumbers(db, hold);
    if (rc == SQLITE_DONE)
        return RemoveHold(db, hold);
    if (rc != SQLITE_ROW)
        return HoldStep::Numbers;
    // A hold with numbers left keeps its rows and count and only becomes a visible failed record;
    // the isDraft guard leaves an already released record as it is.
    SqlStatement fail(db, "UPDATE sendInfo SET isDraft=0,isFail=1 WHERE sendID=?1 AND isDraft=?2");
    return fail.bind(1, hold).bind(2, kHeldRecord).exec() == SQLITE_OK ? HoldStep::None : HoldStep::Count;
}
