#pragma once
// The worker that turns received e-mail into SMS: every pass reads the
// watched mailbox from the newest message on and sends each mail not seen
// before, as one text, to the mobile numbers of one contact group.
#include "platform/worker_event.h"

#include <QString>
#include <sqlite3.h>

#include <functional>
#include <memory>

namespace QxEmail {
class CEmail;
}

// The most numbers one service call of the loop carries.
inline constexpr int kMailSmsBatch = 5000;

// The table of handled Message-Ids, as the mail database has always had it
// (the engine keeps the text without "IF NOT EXISTS").
inline constexpr char kEmailDataCreate[] =
    "CREATE TABLE IF NOT EXISTS [EmailData] (\t\t\t\t\t\t\t\t\t  [MessageID] "
    "CHAR(128), \t\t\t\t\t\t\t\t\t  [Other] CHAR(200) );";

struct MailboxSettings;

// What the mail worker needs, copied before it starts: it holds nothing of
// the window's. The account is not among it: each pass reads the logged-in
// account (g_pAccount) as it is then.
struct MailWorkerSetup {
    QString databasePath;                   // the worker opens its own connection to it
    int startDelayMs = kWorkerStartDelayMs; // before the loop starts
    // "DB/EmailToSmsData.db3"; empty: beside databasePath.
    QString mailDatabasePath;
    // The per-account settings file, read again at every pass ([EmailSetting]).
    QString accountIni;
    int passWaitMs = 10000; // between passes
    // Makes the reader of one pass (tests: other time-outs); null: CEmail.
    std::function<std::unique_ptr<QxEmail::CEmail>(const MailboxSettings&)> makeReader;
};

// The mail worker's body: logs its start, waits its start delay (cut short
// by a stop request), opens its own connection, runs RunMailToSmsLoop on it,
// closes it, waits for its stop request, clears the stop event and logs its
// end. `control` must outlive the call.
void EmailThreadProc(WorkerControl& control, const MailWorkerSetup& setup);

// The mail-to-SMS loop, on the mail worker with the worker's connection `db`
// (null when the database could not be opened). Pass after pass, until the
// run flag is cleared: open the mail database (once; the loop ends when it
// cannot), read the settings and the group's numbers, then read message
// after message, newest first, until one has no Message-Id. A mail handled
// before is told by its POP3 unique id (kept in [Other] beside the
// Message-Id), or by the Message-Id of its headers, and is not downloaded
// again. A new mail's Message-Id is stored before anything is sent; its
// text (body + "发件人：" + sender) goes to the group in batches of
// kMailSmsBatch numbers, each recorded as pending before its call and
// updated with the outcome. A mail too large to read, one over a bound of
// the parser (parts, nesting, header size: logged with its Message-Id), or
// one without any text, is stored as handled and not sent. Each pass sends
// with the logged-in account as it is when the pass begins, through clients
// built with the service settings in force then; a pass that finds nobody
// logged in reads no mail, so the mails wait for a pass that can send them.
// The flag is checked between messages and batches, a transfer and a parse
// end when it is cleared, and the wait between passes ends on a stop
// request.
void RunMailToSmsLoop(WorkerControl& control, sqlite3* db, const MailWorkerSetup& setup);
