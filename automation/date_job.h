#pragma once
// The date job: the due recipients of handled minutes, sent on a worker with
// its own database connection and service client. A send is on record from
// the moment it is queued (a hold, automation/interactive_records.h), turned
// pending just before its call and updated with its outcome. Jobs run in
// minute order; a later one queues behind the running one, none is dropped
// or run twice. At close the sends not yet called become failed records; a
// process that dies with sends queued leaves holds, which the next start
// turns into failed records.
#include "automation/date_messages.h"
#include "automation/interactive_records.h"
#include "platform/worker_thread.h"
#include "sms/num_content.h"

#include <QString>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class CWebServiceClient;

// The recipients of `send` with their texts: the content, its field markers
// filled per recipient from `db` when it has any (`personalised` true).
std::vector<NUM_CONTENT> PrepareDateSendItems(sqlite3* db, const DateSend& send, bool& personalised);

// One send: the pending record with the recipients noted as greeted today
// (MarkGreeted, one transaction), the call (gxmt with field markers, else
// qxSmsSend), the outcome. The wrapper's result; -1 when nothing was called.
int SendDateMessage(sqlite3* db, CWebServiceClient& client, const DateSend& send);

// A send as queued: its recipients with their texts, and its hold (empty
// when the hold could not be written; the send then records itself as
// SendDateMessage does).
struct HeldDateSend {
    DateSend send;
    bool personalised = false;
    std::vector<NUM_CONTENT> items;
    AutoSendRecord hold;
};
// Drops the numbers its message greeted today (DropGreeted), prepares the
// rest and writes their hold on `db` with their greeted notes in the same
// transaction (logged when that fails). No items when no one is left.
HeldDateSend HoldDateSend(sqlite3* db, DateSend send);
// The hold turned pending, the call, the outcome. Without a hold, as
// SendDateMessage. The wrapper's result; -1 when nothing was called (a hold
// that could not be made pending is made failed then).
int SendHeldDateMessage(sqlite3* db, CWebServiceClient& client, const HeldDateSend& held);

// Records sends that were never called as failed, so they can be sent again,
// and logs each.
void RecordDateSendsFailed(sqlite3* db, const std::vector<DateSend>& sends);
// The same for queued sends: each hold becomes its failed record.
void RecordDateSendsFailed(sqlite3* db, const std::vector<HeldDateSend>& sends);

// How long a close waits for the call in flight.
inline constexpr int kDateJobJoinBoundMs = 60000;

struct DateJobSetup {
    QString databasePath;
    QString serial;
    QString password;
};

class DateJobQueue {
public:
    DateJobQueue() = default;
    ~DateJobQueue();
    DateJobQueue(const DateJobQueue&) = delete;
    DateJobQueue& operator=(const DateJobQueue&) = delete;

    // The account and database the next started worker uses.
    void setSetup(DateJobSetup setup);
    // Holds one minute's sends on `db` (the caller's connection) and queues
    // them behind the others; starts the worker when none runs. A contact
    // its message greeted today already is left out. Nothing between Close
    // and Reopen. True when every send left is held on record (or none is
    // left); false when one could not be held or the queue is closed.
    bool Enqueue(sqlite3* db, std::vector<DateSend> sends);
    // True while sends wait or one is being sent.
    bool busy() const;
    // Waits at most `timeoutMs` until nothing is left; true when idle.
    bool WaitIdle(int timeoutMs) const;
    // Ends the queue: the sends not yet called are taken from it, their
    // holds made failed records on `db` and logged; then the worker (at most the call in
    // flight) is joined within `joinBoundMs`. True when the worker ended.
    bool Close(sqlite3* db, int joinBoundMs);
    // Takes sends again after a Close that did not end the program (a
    // restore that failed). A worker left running by the close keeps the
    // queue and sends what comes after its call in flight.
    void Reopen();

private:
    void Run(DateJobSetup setup);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    std::deque<HeldDateSend> m_queue;
    DateJobSetup m_setup;
    bool m_active = false; // a worker owns the queue
    bool m_closed = false;
    WorkerThread m_worker;
};
