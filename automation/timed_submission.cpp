/*
 * Writes a timed schedule's send jobs as pending rows, makes the one service call for the whole
 * schedule, and records its outcome. Items are grouped into jobs by time and text. Each job gets
 * one sendInfo row, with the ids taken consecutively from one allocation, and each item gets one
 * sendNums row. SubmitTimed keeps the needed order: the pending transaction commits before the
 * call, and the outcome write then updates those same ids.
 */
#include "automation/timed_submission.h"

#include "core/log.h"
#include "core/sql.h"
#include "service/web_service_client.h"

#include <QHash>
#include <QPair>

namespace {

// One send job: the time and text its items share, and the positions of those items.
struct TimedJob {
    QString time;
    QString content;
    std::vector<size_t> items; // indexes into the submission's items
};

std::vector<TimedJob> GroupJobs(const std::vector<GxmtItem>& items) {
    std::vector<TimedJob> jobs;
    // The hash finds an earlier job with the same pair when the matching items are not adjacent.
    // For example, (10:00,A), (11:00,B), (10:00,A) give two jobs; the first holds items 0 and 2.
    QHash<QPair<QString, QString>, size_t> index;
    for (size_t i = 0; i < items.size(); ++i) {
        const GxmtItem& item = items[i];
        // Schedules come ordered by time: most items join the job before them.
        if (!jobs.empty() && jobs.back().time == item.time && jobs.back().content == item.content) {
            jobs.back().items.push_back(i);
            continue;
        }
        const QPair<QString, QString> key(item.time, item.content);
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            it = index.insert(key, jobs.size());
            jobs.push_back({item.time, item.content, {}});
        }
        jobs[*it].items.push_back(i);
    }
    return jobs;
}

void LogFailure(sqlite3* db, const char* what) {
    LogWrite(g_logRun, std::string("ERROR,") + what + "," + SqlErrorText(db));
}

} // namespace

bool WriteTimedPendingRows(sqlite3* db, const TimedSubmission& submission, qint64 taskId,
                           AutoSendRecord& record) {
    record = AutoSendRecord();
    if (!db || submission.items.empty())
        return false;
    const std::vector<TimedJob> jobs = GroupJobs(submission.items);
    // One allocation reserves jobs.size() ids, so job i gets firstId+i. A first id that is not
    // positive means the allocation failed.
    const qint64 firstId = AllocateId(db, "sendInfo", "sendID", static_cast<int64_t>(jobs.size()));
    if (firstId <= 0) {
        LogFailure(db, "定时短信取发送编号出错了");
        return false;
    }
    SqlStatement info(db, "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,"
                          "sendType,send_receive_Num) VALUES(?1,?2,?3,0,0,0,?4,?5,0)");
    SqlStatement nums(db, "INSERT INTO sendNums (sendID,numOrMailAddr,name,taskID,rrid,status) "
                          "VALUES(?1,?2,?3,?4,'',?5)");
    AutoSendRecord pending;
    pending.sendIds.reserve(jobs.size());
    pending.counts.reserve(jobs.size());
    // The taskID and status are the same for every number row, so they are bound once before the
    // loops and are not rebound after each reset.
    nums.bind(4, static_cast<int64_t>(taskId)).bind(5, kStatusUnknown);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const TimedJob& job = jobs[i];
        const qint64 sendId = firstId + static_cast<qint64>(i);
        info.bind(1, job.content)
            .bind(2, submission.submitTime)
            .bind(3, job.time)
            .bind(4, static_cast<int64_t>(sendId))
            .bind(5, kSendTypeSms);
        if (info.exec() != SQLITE_OK) {
            LogFailure(db, "插入定时短信记录出错了");
            return false;
        }
        // Resetting lets the same prepared insert run again for the next job.
        info.reset();
        nums.bind(1, static_cast<int64_t>(sendId));
        for (const size_t item : job.items) {
            nums.bind(2, submission.items[item].number);
            // Items beyond the names list get an explicit NULL, so the reused statement still gets
            // a name value for this item.
            if (item < submission.names.size())
                nums.bind(3, submission.names[item]);
            else
                nums.bindNull(3);
            if (nums.exec() != SQLITE_OK) {
                LogFailure(db, "存入号码列表出错了");
                return false;
            }
            nums.reset();
        }
        pending.sendIds.push_back(sendId);
        // Example: 2 parts per number and 3 items in the job give a count of 6. The outcome writes
        // that count once the call is accepted.
        pending.counts.push_back(submission.partsPerNumber * static_cast<int>(job.items.size()));
    }
    // record is filled only here. On any early return it stays the empty record set at the top.
    record = std::move(pending);
    return true;
}

bool WriteTimedPending(sqlite3* db, const TimedSubmission& submission, AutoSendRecord& record) {
    record = AutoSendRecord();
    if (!db || submission.items.empty())
        return false;
    // The rows are written inside this transaction, so the jobs and their numbers become visible
    // together at commit.
    SqlTransaction tx(db);
    if (!tx.active()) {
        LogFailure(db, "定时短信写发送记录出错了,begin transaction");
        return false;
    }
    AutoSendRecord pending;
    if (!WriteTimedPendingRows(db, submission, submission.taskId, pending))
        return false;
    if (tx.commit() != SQLITE_OK) {
        LogFailure(db, "定时短信写发送记录出错了,commit transaction");
        // A commit that failed is rolled back explicitly, so the rows are left out.
        tx.rollback();
        return false;
    }
    record = std::move(pending);
    return true;
}

TimedCallAnswer CallTimedSubmission(CWebServiceClient& client, const std::vector<GxmtItem>& items) {
    const GxmtBytes lists = JoinGxmtBytes(items);
    TimedCallAnswer answer;
    // The empty last argument means gxmt gets no rrid.
    answer.result = client.CallGxmtUtf8(lists.numbers, lists.contents, lists.times, std::string());
    answer.transport = client.LastCallOutcome();
    return answer;
}

SmsSendOutcome WriteTimedOutcome(sqlite3* db, const AutoSendRecord& record, const TimedCallAnswer& answer,
                                 bool* written) {
    // gxmt hands back no reference: the numbers keep rrid ''.
    const bool ok = WriteAutoSendOutcome(db, record, answer.result, answer.transport, std::string());
    if (written)
        *written = ok;
    // The outcome comes from the call alone, so it is returned even when writing it failed.
    // Callers learn about a failed write through written.
    return OutcomeOfCall(answer.result, answer.transport);
}

TimedSubmissionResult SubmitTimed(sqlite3* db, CWebServiceClient& client, const TimedSubmission& submission) {
    TimedSubmissionResult result;
    // The call is made only after the pending rows are committed, so every call has rows to
    // update.
    result.pendingWritten = WriteTimedPending(db, submission, result.record);
    if (!result.pendingWritten)
        return result;
    result.outcome = WriteTimedOutcome(db, result.record, CallTimedSubmission(client, submission.items));
    return result;
}
