/*
 * Turns one minute's due date messages into sends and runs them on a worker thread with its own
 * connection and service client. Before a send is queued, its recipients are filtered against
 * today's greeted notes, given their texts and written as a hold together with their greeted
 * notes. The worker turns each hold pending, makes the call and writes the outcome. DateJobQueue
 * keeps m_queue, m_active and m_closed under m_mutex: Enqueue starts a worker only while m_active
 * is false, Run clears it once the queue is empty, and Close takes what is left, records it as
 * failed and then joins the worker.
 */
#include "automation/date_job.h"

#include "automation/interactive_records.h"
#include "core/database.h"
#include "core/log.h"
#include "service/web_service_client.h"
#include "sms/gxmt_list.h"

#include <QStringList>

#include <chrono>

// Every number starts with an empty text. FillAutoSendTexts is given the content and the items,
// and its result sets `personalised`, which later chooses the gxmt call over the plain send.
std::vector<NUM_CONTENT> PrepareDateSendItems(sqlite3* db, const DateSend& send, bool& personalised) {
    std::vector<NUM_CONTENT> items;
    items.reserve(send.numbers.size());
    for (const QString& number : send.numbers)
        items.push_back({number, QString()});
    personalised = FillAutoSendTexts(db, send.content, items);
    return items;
}

namespace {

// The call of one send (gxmt with field markers, else qxSmsSend).
int CallDateSend(CWebServiceClient& client, const DateSend& send, bool personalised,
                 const std::vector<NUM_CONTENT>& items, std::string& rrid) {
    // With field markers each recipient has a text of its own, so the items go out as gxmt lists.
    // On this path `rrid` is never passed on.
    if (personalised) {
        std::vector<GxmtItem> gxmt;
        gxmt.reserve(items.size());
        for (const NUM_CONTENT& item : items)
            gxmt.push_back({item.number, item.text, QString()});
        const GxmtLists lists = JoinGxmtItems(gxmt);
        return client.CallGxmt(lists.numbers, lists.contents, QString(), QString());
    }
    // Without markers a single comma-joined number list shares the one content. This is the only
    // call that receives `rrid`.
    QStringList numbers;
    for (const NUM_CONTENT& item : items)
        numbers << item.number;
    return client.CallSmsSendAuto(numbers.join(QLatin1Char(',')), send.content, QString(), rrid);
}

// `message` is a zero-based index, so the log prints it plus one to match the message numbers used
// in the settings.
void LogNotSent(const DateSend& send) {
    LogWriteString(g_logRun,
                   QStringLiteral("ERROR,date message %1 of %2 to %3 numbers was not sent before the "
                                  "date job was stopped; recorded as failed")
                       .arg(send.message + 1)
                       .arg(send.minute)
                       .arg(send.numbers.size()));
}

} // namespace

// Nothing is written when there are no items. Otherwise SendAndRecordInteractive makes the call,
// and MarkGreeted runs on the transaction connection it is handed, so the greeted notes go in with
// the record.
int SendDateMessage(sqlite3* db, CWebServiceClient& client, const DateSend& send) {
    bool personalised = false;
    const std::vector<NUM_CONTENT> items = PrepareDateSendItems(db, send, personalised);
    if (items.empty())
        return -1;
    return SendAndRecordInteractive(
        db, client, personalised, items,
        [&](std::string& rrid) { return CallDateSend(client, send, personalised, items, rrid); },
        [&send](sqlite3* tx) { return MarkGreeted(tx, send); });
}

// DropGreeted has to run before the items are prepared, so that no text is made for a contact
// already greeted. The send is moved into `held` only after preparing, because preparing still
// reads it.
HeldDateSend HoldDateSend(sqlite3* db, DateSend send) {
    HeldDateSend held;
    DropGreeted(db, send);
    held.items = PrepareDateSendItems(db, send, held.personalised);
    held.send = std::move(send);
    // Greeted and on record in one transaction: a minute handled again after
    // a crash, or a send time changed later the same day, greets no one twice.
    const auto greeted = [&held](sqlite3* tx) { return MarkGreeted(tx, held.send); };
    // No hold is written when everyone has already been greeted. If the write fails, `hold` stays
    // empty and SendHeldDateMessage falls back to SendDateMessage.
    if (!held.items.empty() && !WriteInteractiveHold(db, held.personalised, held.items, held.hold, greeted))
        LogWriteString(g_logRun, QStringLiteral("ERROR,date message %1 of %2 could not be held on record "
                                                "while it waits; it is recorded when it is sent")
                                     .arg(held.send.message + 1)
                                     .arg(held.send.minute));
    return held;
}

int SendHeldDateMessage(sqlite3* db, CWebServiceClient& client, const HeldDateSend& held) {
    if (held.hold.empty())
        return SendDateMessage(db, client, held.send);
    // The hold must turn pending before the call. If that write fails, the call is skipped
    // altogether.
    if (!MakeInteractiveHoldPending(db, held.hold)) {
        // Not called: resendable now if it can be written, else at the next start.
        FailInteractiveHold(db, held.hold);
        return -1;
    }
    std::string rrid;
    const int result = CallDateSend(client, held.send, held.personalised, held.items, rrid);
    // The outcome is written whatever the result is, together with the client's last call outcome
    // and the rrid.
    WriteAutoSendOutcome(db, held.hold, result, client.LastCallOutcome(), rrid);
    return result;
}

// Each send gets a record with its greeted notes and the outcome -1 / NotSent. It is logged even
// when there was nothing to write or the write failed.
void RecordDateSendsFailed(sqlite3* db, const std::vector<DateSend>& sends) {
    for (const DateSend& send : sends) {
        bool personalised = false;
        const std::vector<NUM_CONTENT> items = PrepareDateSendItems(db, send, personalised);
        AutoSendRecord record;
        if (!items.empty() && WriteInteractiveRecord(db, personalised, items, record,
                                                     [&send](sqlite3* tx) { return MarkGreeted(tx, send); }))
            WriteAutoSendOutcome(db, record, -1, CallOutcome::NotSent, std::string());
        LogNotSent(send);
    }
}

void RecordDateSendsFailed(sqlite3* db, const std::vector<HeldDateSend>& sends) {
    for (const HeldDateSend& held : sends) {
        // Without a hold, the send is recorded from scratch by the first overload. Its numbers
        // have already been cut by DropGreeted in HoldDateSend.
        if (held.hold.empty()) {
            RecordDateSendsFailed(db, std::vector<DateSend>{held.send});
            continue;
        }
        // Left held when this fails: the next start makes it failed.
        FailInteractiveHold(db, held.hold);
        LogNotSent(held.send);
    }
}

// Closing and clearing under the lock means a worker that is still running finds the queue empty
// and stops after its current call. The join waits at most kDateJobJoinBoundMs, which is 60000 ms.
DateJobQueue::~DateJobQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queue.clear();
    }
    // Close has normally run; a worker still sending must not outlive us.
    m_worker.join(kDateJobJoinBoundMs);
}

// Enqueue copies this when it starts a worker, so a worker that is already running keeps the setup
// it started with.
void DateJobQueue::setSetup(DateJobSetup setup) {
    std::lock_guard lock(m_mutex);
    m_setup = std::move(setup);
}

// The closed check comes first so that nothing gets written after a Close. Example: three sends
// where one has no one left and one hold fails to write; two are queued and the result is false.
bool DateJobQueue::Enqueue(sqlite3* db, std::vector<DateSend> sends) {
    if (sends.empty())
        return true;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
    }
    // On record before anything can lose them; written outside the lock, as
    // the worker takes sends meanwhile. Enqueue and Close share one thread,
    // so the queue cannot close in between.
    std::vector<HeldDateSend> held;
    held.reserve(sends.size());
    bool allHeld = true;
    for (DateSend& s : sends) {
        HeldDateSend h = HoldDateSend(db, std::move(s));
        // Everyone due was greeted today already.
        if (h.items.empty())
            continue;
        allHeld = allHeld && !h.hold.empty();
        held.push_back(std::move(h));
    }
    if (held.empty())
        return true;
    std::unique_lock lock(m_mutex);
    for (HeldDateSend& h : held)
        m_queue.push_back(std::move(h));
    // A running worker takes the new sends from the queue itself, so a second worker is never
    // started.
    if (m_active)
        return allHeld;
    m_active = true;
    const DateJobSetup setup = m_setup;
    // The setup is copied under the lock and the lock is released before the join, because a
    // finishing worker needs the mutex to clear m_active.
    lock.unlock();
    // A worker that has just given the queue up may still be returning.
    m_worker.join(kDateJobJoinBoundMs);
    m_worker.start([this, setup] { Run(setup); });
    return allHeld;
}

bool DateJobQueue::busy() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

// The predicate guards against spurious wakeups. Run sets m_active false and then notifies.
bool DateJobQueue::WaitIdle(int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_active; });
}

// Setting m_closed and emptying the queue under the lock stops Enqueue and makes the worker see an
// empty queue. The failed records are then written on the caller's connection outside the lock.
bool DateJobQueue::Close(sqlite3* db, int joinBoundMs) {
    std::vector<HeldDateSend> left;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        left.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
    }
    RecordDateSendsFailed(db, left);
    return m_worker.join(joinBoundMs);
}

// Only the flag is cleared. m_active and the worker are left as they are.
void DateJobQueue::Reopen() {
    std::lock_guard lock(m_mutex);
    m_closed = false;
}

void DateJobQueue::Run(DateJobSetup setup) {
    sqlite3* db = OpenConnection(setup.databasePath);
    CWebServiceClient client(setup.serial, setup.password);
    for (;;) {
        HeldDateSend send;
        {
            std::lock_guard lock(m_mutex);
            // When the connection could not be opened, the queue is left untouched for Close to
            // record. m_active is still cleared, so a later Enqueue starts a new worker.
            if (m_queue.empty() || !db) {
                if (!db && !m_queue.empty()) {
                    LogWrite(g_logRun, "ERROR,the date job could not open its database connection");
                    // Left for the close to record, as the sends never went out.
                }
                m_active = false;
                m_idle.notify_all();
                break;
            }
            send = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The send runs outside the lock, so Enqueue and Close can proceed meanwhile. The result
        // is ignored, because SendHeldDateMessage records the outcome itself.
        SendHeldDateMessage(db, client, send);
    }
    if (db)
        CloseConnection(db);
}
