#include "sms/submission_hold.h"

#include "core/log.h"
#include "core/sql.h"

#include <QCoreApplication>

namespace {

QString HoldTr(const char* text) {
    return QCoreApplication::translate("SubmissionHold", text);
}

// The statistics row of a released hold, after the system commit.
void CountReleased(sqlite3* customerDb, const std::vector<ReleasedHold>& released,
                   const std::vector<qint64>& charged) {
    if (!customerDb || released.empty())
        return;
    SqlTransaction tx(customerDb);
    if (!tx.active())
        return;
    SqlStatement ins(customerDb, "insert into CountmsgRecord(sendID,mark,submitTime,isFail,msgcount,numcount) "
                                 "values(?1,'',?2,1,?3,?4)");
    for (size_t i = 0; i < released.size(); ++i) {
        ins.reset();
        ins.bind(1, static_cast<int64_t>(released[i].sendId))
            .bind(2, released[i].submitTime)
            .bind(3, static_cast<int64_t>(charged[i]))
            .bind(4, static_cast<int64_t>(released[i].numbers));
        if (ins.exec() != SQLITE_OK)
            LogWrite(g_logRun, "ERROR,CountmsgRecord INSERT出错！sql=insert into CountmsgRecord info:" +
                                   std::string(sqlite3_errmsg(customerDb)));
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
    qint64 records = 0;
    qint64 numbers = 0;
};

std::vector<HoldGroup> GroupHolds(const std::vector<ReleasedHold>& released) {
    std::vector<HoldGroup> groups;
    for (const ReleasedHold& r : released) {
        if (groups.empty() || groups.back().submitTime != r.submitTime || groups.back().sendType != r.sendType)
            groups.push_back({r.sendType, r.submitTime, r.content, 0, 0});
        groups.back().records += 1;
        groups.back().numbers += r.numbers;
    }
    return groups;
}


} // namespace

NumberHold WriteNumberHold(sqlite3* db, const QString& content, const QString& submitTime, int charge,
                           const std::vector<std::string>& numbers) {
    const qint64 id = AllocateId(db, "sendInfo", "sendID");
    SqlTransaction tx(db);
    if (id <= 0 || !tx.active()) {
        LogWrite(g_logRun, "ERROR,WriteRecord 保存未提交号码出错:" + std::string(sqlite3_errmsg(db)));
        return {};
    }
    SqlStatement info(db, "INSERT INTO sendInfo (content,submitTime,count,isDraft,isFail,sendID,sendType) "
                          "VALUES(?1,?2,?3,?4,1,?5,1)");
    info.bind(1, content).bind(2, submitTime).bind(3, charge).bind(4, kHeldRecord).bind(5, static_cast<int64_t>(id));
    int rc = info.exec();
    SqlStatement nums(db, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid,status) VALUES(?1,?2,'',NULL)");
    nums.bind(1, static_cast<int64_t>(id));
    NumberHold hold{id, 0};
    for (size_t i = 0; rc == SQLITE_OK && i < numbers.size(); ++i) {
        nums.reset();
        rc = nums.bind(2, numbers[i]).exec();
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
    std::vector<qint64> empty;
    {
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
            charged.push_back(holds.int64(4));
            released.push_back(std::move(r));
        }
        if (rc != SQLITE_DONE) {
            LogWrite(g_logRun, "ERROR,未提交的发送号码转为失败记录时出错,select:" + std::string(sqlite3_errmsg(db)));
            return {};
        }
    }
    if (released.empty() && empty.empty())
        return released;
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
    CountReleased(customerDb, released, charged);
    return released;
}

QString LeftoverHoldsMessage(const std::vector<ReleasedHold>& released) {
    if (released.empty())
        return {};
    QStringList lines;
    for (const HoldGroup& g : GroupHolds(released)) {
        QString text = g.content.simplified();
        if (text.size() > 20)
            text = text.left(20) + QStringLiteral("…");
        lines << HoldTr("“%1”（%2 提交）：%3 个号码未发送")
                     .arg(text, g.submitTime, QString::number(g.numbers));
    }
    return HoldTr("上次运行在发送途中中断，以下发送有号码未提交给服务器：") + QLatin1Char('\n') +
           lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
           HoldTr("这些号码已记入发送失败记录，可在“发送失败记录”中重发。");
}

namespace {

HoldStep RemoveHold(sqlite3* db, int64_t hold) {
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
    SqlStatement move(db, "UPDATE sendNums SET sendID=?1,status=?2 WHERE sendID=?3 AND rowid BETWEEN ?4 AND ?5");
    move.bind(1, static_cast<int64_t>(toId));
    if (status)
        move.bind(2, status);
    else
        move.bindNull(2);
    move.bind(3, hold).bind(4, static_cast<int64_t>(firstRowid)).bind(5, static_cast<int64_t>(firstRowid + count - 1));
    if (move.exec() != SQLITE_OK || sqlite3_changes(db) != count)
        return HoldStep::Numbers;
    if (charge != 0) {
        SqlStatement less(db, "UPDATE sendInfo SET count=count-?1 WHERE sendID=?2");
        if (less.bind(1, charge).bind(2, hold).exec() != SQLITE_OK)
            return HoldStep::Count;
    }
    const int rc = HoldHasNumbers(db, hold);
    if (rc == SQLITE_DONE)
        return RemoveHold(db, hold);
    return rc == SQLITE_ROW ? HoldStep::None : HoldStep::Numbers;
}

HoldStep SettleHold(sqlite3* db, qint64 holdId, int* numbers) {
    const auto hold = static_cast<int64_t>(holdId);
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
    SqlStatement fail(db, "UPDATE sendInfo SET isDraft=0,isFail=1 WHERE sendID=?1 AND isDraft=?2");
    return fail.bind(1, hold).bind(2, kHeldRecord).exec() == SQLITE_OK ? HoldStep::None : HoldStep::Count;
}
