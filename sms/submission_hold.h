#pragma once
// Numbers of a send that are on record but not yet handed to the service.
//
// Before its first call a job writes every one of its numbers under hidden
// hold records (sendInfo.isDraft kHeldRecord, isFail 1, count = what the
// numbers left in it would be charged). Each batch then moves its numbers
// out of the hold to pending ("未知") in its own transaction before its call;
// a stop, or a write that failed, moves what is left into the job's failed
// record. A hold still there at the next start belonged to a run that ended
// in the middle of its job (a crash, a kill, a power cut): it becomes an
// ordinary failed record that "重发" resends. So at every moment each number
// of a job is sent, failed, unknown or held, and never nowhere; and a held
// number is offered for resending only once no job of this run can still
// send it.
#include <QString>
#include <QtGlobal>
#include <sqlite3.h>

#include <string>
#include <vector>

// sendInfo.isDraft of a hold record. The record views list isDraft 0 (sent,
// failed) and 1 (drafts) only, so no view shows it and no resend takes it.
inline constexpr int kHeldRecord = 2;

// A hold of plain numbers for the senders that write one record per batch
// (sendType 1; count = the charge of all the numbers), in one committed
// transaction. The hold's id and its first row, or {0, 0} on failure
// (rolled back, logged).
struct NumberHold {
    qint64 sendId = 0;
    qint64 firstRowid = 0;
};
NumberHold WriteNumberHold(sqlite3* db, const QString& content, const QString& submitTime, int charge,
                           const std::vector<std::string>& numbers);

// One hold found at start and turned into a failed record.
struct ReleasedHold {
    qint64 sendId = 0;
    int sendType = 1;
    QString content;
    QString submitTime;
    qint64 numbers = 0; // its numbers (rows of sendNums)
    // Of the whole send this hold belongs to, the same on each of its holds:
    // its numbers never submitted, each counted once however many content
    // parts held it (-1: not known, the holds' numbers are summed), and its
    // numbers whose call got no answer ("未知" in its sent record).
    qint64 sendNumbers = -1;
    qint64 unknownNumbers = 0;
};

// Turns every hold record of `db` into a failed record (isDraft 0, isFail 1)
// in one transaction; holds without numbers are removed. Each released
// record gets its statistics row (isFail 1) in `customerDb` when not null,
// with the charge mark its job left there (WriteHoldMarks).
// Logs one run-log line naming the records when there were any. Call before
// any job of this run starts. Returns the records released (empty when
// none, or when the transaction failed, which is logged too).
std::vector<ReleasedHold> ReleaseLeftoverHolds(sqlite3* db, sqlite3* customerDb);

// A send an earlier run cut with no number left held: its call on the wire
// got no answer, so its numbers stay "未知" in its sent record.
struct CutSend {
    int sendType = 1;
    QString submitTime;
    QString content; // of its first record
    qint64 unknownNumbers = 0;
};

// The sends whose numbers after sendNums rowid `afterRowid` are "未知" in a
// sent record, each once, but for the sends of `released` (whose unknown
// numbers those tell). Empty when `afterRowid` is below 0 or on a failed read
// (logged).
std::vector<CutSend> FindCutSends(sqlite3* db, qint64 afterRowid, const std::vector<ReleasedHold>& released);
// The highest sendNums rowid; 0 for none, -1 on a failed read.
qint64 LastNumberRowid(sqlite3* db);

// The message told once after the main window shows: each send (its text,
// shortened, and its time) with the numbers that were not sent and those
// whose outcome is unknown, that the failed records resend the former and
// where the latter are. Empty for no holds and no cut sends.
QString LeftoverHoldsMessage(const std::vector<ReleasedHold>& released, const std::vector<CutSend>& cut = {});

// The charge mark of a job's holds, kept in the statistics database while
// they are held so that a hold released at a later start is counted under
// its job's mark: one row per hold (isFail 1, no counts), written after the
// holds are committed. Every composer whose job has a mark leaves its holds'
// marks this way. `customerDb` null writes nothing. ForgetHoldMarks, once the
// send has ended, drops the rows of the holds in `holdIds` that `db` no
// longer holds; a row its send has since counted for real is kept.
struct HoldMark {
    qint64 holdId = 0;
    QString mark;
};
void WriteHoldMarks(sqlite3* customerDb, const std::vector<HoldMark>& marks, const QString& submitTime);
void ForgetHoldMarks(sqlite3* db, sqlite3* customerDb, const std::vector<qint64>& holdIds);

// Which statement of a hold's row move or release failed.
enum class HoldStep {
    None,
    Numbers, // the sendNums rows (moved, counted or looked up)
    Count,   // the hold's sendInfo row
    Remove,  // removing a hold left without numbers
};

// In the caller's transaction: the `count` numbers of hold `holdId` in rows
// firstRowid .. firstRowid + count - 1 move to record `toId` with `status`
// (NULL when null), the hold's count goes down by `charge`, and a hold left
// without numbers is removed with its attachments. Fails (Numbers) unless
// exactly those rows moved: a batch never goes out with numbers missing.
HoldStep MoveHeldNumbers(sqlite3* db, qint64 holdId, qint64 firstRowid, int count, qint64 toId,
                         const char* status, int charge);

// In the caller's transaction: a hold with numbers left becomes an ordinary
// failed record (the numbers never submitted); one without is removed.
// `numbers` (when not null) gets how many it held.
HoldStep SettleHold(sqlite3* db, qint64 holdId, int* numbers = nullptr);
