#pragma once
// Timed e-mail, kept by the program until its time.
//
// The mail submission speaks plain SMTP, which has no "send later": a mail
// handed to the server goes out at once. So a mail with a send time never
// leaves the program early. It is written as records of its own, one per
// batch of 50 addresses, with the send time as timingTime, count 0 and every
// address in status kStatusWaiting ("待发送"). The database is the queue: the
// main window's minute timer runs SendDueTimedMails on a worker, which
// survives any restart because it reads nothing but those records.
//
// A held record is claimed before its message goes out: in one transaction
// its addresses turn from "待发送" to "未知", and only a record whose
// addresses changed is sent. From then on it is an ordinary pending record
// (sent, failed, or "未知" when no answer came), so a crash or a second
// worker can never send it twice. A held record deleted or edited in the
// records view meanwhile is not sent.
//
// The job's choices that the record's columns do not hold (account, reply
// address, format, importance) are kept as a query string in the record's
// attachment row, column pictureFullPath, which e-mail does not use
// otherwise.
#include "channels/mail_sending.h"

#include <QDateTime>
#include <QString>
#include <sqlite3.h>

#include <functional>

// Writes `request` (its job.sendTime set) as held records, one per batch of
// 50, the first over `request.editSendId` when that is not 0. Nothing is
// sent. When a write fails, the batches already kept are turned into failed
// records so that no part of the mail goes out alone; result.writeFailed
// and writeError say so. result.heldTime is the send time.
MailSendResult HoldTimedMail(sqlite3* db, const MailSendRequest& request, const QString& submitTime);

// What one run of the minute timer's send did.
struct TimedMailRun {
    int due = 0;                // held records of the account whose time has come
    int sent = 0;               // accepted by the server
    int failed = 0;             // refused, or nothing sent because no server greeted or the login failed
    int unknown = 0;            // sent, no answer: they stay "未知"
    bool connectFailed = false; // the due records were recorded as failed
    bool stopped = false;       // `stop` said so; the records not reached stay held
};

// Sends every held record of `account` whose timingTime is at or before
// `now`, oldest first, each as one message; `stop` (may be empty) is asked
// before each. Connects only when something is due. Records of another
// account stay held. Writes the run-log lines.
TimedMailRun SendDueTimedMails(sqlite3* db, MailSubmitModule& module, const QString& account,
                               const QString& password, const QDateTime& now,
                               const std::function<bool()>& stop = {});
