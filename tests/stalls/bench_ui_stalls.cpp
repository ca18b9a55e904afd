// How long the windows stop answering: each long operation is driven through
// the slot or method a click calls, on the real windows offscreen, over a
// generated database (1,000,000 contacts by default, built untimed). A 10 ms
// heartbeat timer on the window's thread records the longest interval
// between its ticks while the operation runs, from just before the slot is
// called until the operation's result can be seen (rows in the database, the
// list's count, the file written, the result box shown). The slot may do the
// work itself or hand it to a worker and return: the loop below keeps the
// event loop turning until the result is there, or the operation's time-out.
//
// Questions are answered Yes / OK by the message-box recorder without a
// modal loop; the group chooser is answered by the modal runner below.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_ui_stalls [contacts] [--only=text] [--timeout=s]
//      [--service-timeout=s] [--mms-mib=n]
// --only reports the operations whose name holds the text and runs only
// the windows they belong to (with every operation there, since each starts
// from what the one before left); --timeout bounds
// each operation (300 s); --service-timeout caps the service client's
// time-outs (the short smoke run uses it; the real ones by default);
// --mms-mib sizes the .mms file (400 MiB).
// Prints one table; exits 0 whatever the stalls are (it is a measure), 1
// when the setup fails.
#include "automation/date_messages.h"
#include "channels/mms_file.h"
#include "contacts/contact_list_query.h"
#include "contacts/contact_selection.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/sql.h"
#include "gui/automation/batch_date_msg_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/contacts/contact_frame.h"
#include "gui/main/main_window.h"
#include "gui/main/net_setting_dialog.h"
#include "gui/main/recharge_dialog.h"
#include "gui/main/service_password_dialog.h"
#include "gui/sms/msg_record_view.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "tests/support/contact_generator.h"
#include "tests/support/loopback_service.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/record_generator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The largest interval between two ticks of a 10 ms timer on this thread,
// the interval up to the moment it is read included.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Beat(); });
    }
    void Start() {
        m_last = Clock::now();
        m_longest = 0;
        m_timer.start();
    }
    // Counts the time since the last tick too.
    double Longest() {
        Beat();
        return m_longest;
    }
    void Stop() { m_timer.stop(); }

private:
    void Beat() {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

// Turns the event loop for `ms`.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs a statement on a connection of its own on a thread of its own every
// 50 ms until its first column is non-zero: a database condition is waited
// for without the window's thread reading the database.
class DbCondition {
public:
    DbCondition(QString path, std::string sql) : m_path(std::move(path)), m_sql(std::move(sql)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~DbCondition() {
        m_stop = true;
        m_thread.join();
    }
    bool Met() const { return m_met; }

private:
    void Run() {
        sqlite3* db = OpenConnection(m_path);
        if (!db)
            return;
        while (!m_stop && !m_met) {
            {
                SqlStatement st(db, m_sql);
                if (st.step() == SQLITE_ROW && st.int64(0) != 0)
                    m_met = true;
            }
            if (!m_met)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        sqlite3_close_v2(db);
    }
    QString m_path;
    std::string m_sql;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_met{false};
    std::thread m_thread;
};

struct Row {
    std::string operation;
    long long rows = 0;
    double stallMs = 0;
    double seconds = 0;
    bool timedOut = false;
    std::string note;
};

std::vector<Row> g_table;
int g_timeoutS = 300;
std::string g_only;
bool g_measuring = false; // outside a measure unexpected dialogs are cancelled at once
MessageBoxRecorder* g_boxes = nullptr;

bool Wanted(const std::string& operation) {
    return g_only.empty() || operation.find(g_only) != std::string::npos;
}
bool AnyWanted(std::initializer_list<const char*> operations) {
    return std::any_of(operations.begin(), operations.end(), [](const char* o) { return Wanted(o); });
}

// Measures one operation: `start` calls the slot; the operation is over once
// `done` holds (checked on the window's thread between turns of the event
// loop; it must be cheap) and, when given, the database condition `dbDone`.
void Measure(const std::string& operation, long long rows, const std::function<void()>& start,
             const std::function<bool()>& done, const std::string& dbDone = std::string()) {
    // An operation left out by --only still runs when its window's section
    // runs: the later ones start from what it left.
    std::fprintf(stderr, "... %s\n", operation.c_str());
    Row row;
    row.operation = operation;
    row.rows = rows;
    Heartbeat heartbeat;
    heartbeat.Start();
    Spin(30);
    const int boxesBefore = static_cast<int>(g_boxes->texts().size());
    const auto t0 = Clock::now();
    std::unique_ptr<DbCondition> condition;
    if (!dbDone.empty())
        condition = std::make_unique<DbCondition>(SystemDatabasePath(), dbDone);
    g_measuring = true;
    start();
    while (!(done() && (!condition || condition->Met()))) {
        if (MsSince(t0) > g_timeoutS * 1000.0) {
            row.timedOut = true;
            break;
        }
        Spin(5);
    }
    g_measuring = false;
    row.seconds = MsSince(t0) / 1000.0;
    row.stallMs = heartbeat.Longest();
    heartbeat.Stop();
    const QStringList texts = g_boxes->texts();
    for (int i = boxesBefore; i < texts.size(); ++i)
        row.note += (i == boxesBefore ? "boxes: " : " | ") + texts[i].simplified().left(40).toStdString();
    std::fprintf(stderr, "    stall %.0f ms, %.2f s%s\n", row.stallMs, row.seconds,
                 row.timedOut ? " (timeout)" : "");
    if (Wanted(operation))
        g_table.push_back(row);
    // Whatever the operation left queued (a requery, deferred deletes).
    Spin(50);
}

// Adds to the note of an operation that was measured.
void Note(const std::string& operation, const std::string& text) {
    for (Row& r : g_table)
        if (r.operation == operation)
            r.note += (r.note.empty() ? "" : "; ") + text;
}

// True once a box beyond the first `before` was recorded.
std::function<bool()> BoxAfter(int before) {
    return [before] { return g_boxes->texts().size() > before; };
}
int Boxes() {
    return static_cast<int>(g_boxes->texts().size());
}

// Setup between the measures: waits (untimed) for a state the next measure
// starts from, in case the window reaches it on a worker.
void WaitFor(const std::function<bool()>& condition, const char* what) {
    const auto t0 = Clock::now();
    while (!condition()) {
        if (MsSince(t0) > g_timeoutS * 1000.0)
            throw std::runtime_error(std::string("never reached: ") + what);
        Spin(5);
    }
}

long long Scalar(const std::string& sql) {
    SqlStatement st(g_pDB, sql);
    return st.step() == SQLITE_ROW ? st.int64(0) : -1;
}

void Exec(const std::string& sql) {
    if (ExecSql(nullptr, g_pDB, sql) != SQLITE_OK)
        throw std::runtime_error("statement failed: " + sql);
}

// The group chooser of copy and move: ticks g_targetGroup and presses OK;
// when OK leaves the work to a worker the dialog ends later, so its end is
// waited for. Any other dialog runs as it would, ended at the time-out.
int g_targetGroup = 0;
int RunDialog(QDialog& dialog) {
    if (auto* chooser = qobject_cast<CDlgChooseGroup*>(&dialog)) {
        bool finished = false;
        const QMetaObject::Connection watch =
            QObject::connect(chooser, &QDialog::finished, chooser, [&finished] { finished = true; });
        chooser->OnInitDialog();
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("groupTree"));
        QTreeWidgetItem* item = tree ? FindTreeItemByData(tree, nullptr, g_targetGroup) : nullptr;
        if (!item) {
            std::fprintf(stderr, "the group chooser does not offer group %d\n", g_targetGroup);
            QObject::disconnect(watch);
            return 2;
        }
        item->setCheckState(0, Qt::Checked);
        const int boxes = static_cast<int>(g_boxes->texts().size());
        chooser->OnOK();
        // A refusal or a failure leaves it open with a box: then it is cancelled.
        const auto t0 = Clock::now();
        while (!finished && g_boxes->texts().size() == boxes && MsSince(t0) < g_timeoutS * 1000.0)
            Spin(5);
        const auto shown = Clock::now();
        while (!finished && MsSince(shown) < 1000)
            Spin(5);
        if (!finished)
            chooser->reject();
        QObject::disconnect(watch);
        return chooser->result();
    }
    std::fprintf(stderr, "    (dialog %s shown)\n", dialog.metaObject()->className());
    if (!g_measuring)
        return 2;
    QTimer::singleShot(g_timeoutS * 1000, &dialog, &QDialog::reject);
    return dialog.exec();
}

// ---- the operations --------------------------------------------------------------

constexpr int kSource = 1; // every generated contact
constexpr int kCopies = 2; // the copy of all of them, deleted again
constexpr int kPart = 3;   // the copy of the last 100,000

void ContactPane(int contacts) {
    if (!AnyWanted({"first group opening", "click 姓名 (pinyin sort)", "copy all to a group",
                    "copy 100,000 to a group", "move to top", "delete all ticked in a group"}))
        return;
    const std::string count = "SELECT COUNT(*) FROM ContactList WHERE groupID=";
    CDlgContactFrame pane;
    pane.resize(1000, 700);
    pane.show();
    Spin(20);

    Measure(
        "first group opening", contacts, [&] { pane.QueryContacts(kSource, false, -1); },
        [&] { return pane.GroupId() == kSource && pane.TotalRows() == contacts; });

    // The name column sorts by pinyin, rowid breaking ties: its first row is known beforehand.
    const long long firstByName =
        Scalar("SELECT rowid FROM ContactList WHERE groupID=1 ORDER BY name COLLATE pinyin, rowid LIMIT 1");
    const int nameColumn = 2 + VisibleFieldRegistry::IndexOfColumn(QStringLiteral("name"));
    // The sort is over once that row is first (the old order may stay
    // shown meanwhile); when it was first already, once the statement changed.
    const QString defaultSql = pane.ListSql();
    const bool firstMoves = pane.Rows().Rowid(0) != firstByName;
    Measure(
        "click 姓名 (pinyin sort)", contacts, [&] { pane.HeaderClicked(nameColumn); },
        [&] {
            return (firstMoves || pane.ListSql() != defaultSql) && pane.TotalRows() == contacts &&
                   pane.Rows().Rowid(0) == firstByName;
        });

    // Copy every contact of the group into another.
    WaitFor([&] { return !pane.Busy(); }, "the pane idle");
    pane.QueryContacts(kSource, false, -1);
    WaitFor([&] { return pane.TotalRows() == contacts; }, "the group listed");
    pane.OnCommand(ContactCommand::SelectAllButton);
    WaitFor([&] { return pane.TickedCount() == contacts; }, "every row ticked");
    g_targetGroup = kCopies;
    int before = Boxes();
    Measure(
        "copy all to a group", contacts, [&] { pane.OnCommand(ContactCommand::CopyToGroup); },
        BoxAfter(before), "SELECT (" + count + std::to_string(kCopies) + ") >= " + std::to_string(contacts));
    const long long copied = Scalar(count + std::to_string(kCopies));
    if (copied != contacts)
        Note("copy all to a group", "copies: " + std::to_string(copied));

    // Copy the last 100,000 rows ("行下全选" from there) into a third group.
    const int part = std::min(100'000, contacts / 10);
    WaitFor([&] { return !pane.Busy(); }, "the pane idle");
    pane.QueryContacts(kSource, false, -1);
    WaitFor([&] { return pane.TotalRows() == contacts; }, "the group listed");
    pane.SelectRange(contacts - part, contacts - 1, true);
    WaitFor([&] { return pane.TickedCount() == part; }, "the last rows ticked");
    g_targetGroup = kPart;
    before = Boxes();
    Measure(
        "copy 100,000 to a group", part, [&] { pane.OnCommand(ContactCommand::CopyToGroup); },
        BoxAfter(before), "SELECT (" + count + std::to_string(kPart) + ") >= " + std::to_string(part));

    // Every contact of the group to the top: the first row of the list gets
    // the smallest display position there was, less the number moved.
    WaitFor([&] { return !pane.Busy(); }, "the pane idle");
    pane.QueryContacts(kSource, false, -1);
    WaitFor([&] { return pane.TotalRows() == contacts; }, "the group listed");
    const long long firstRowid = pane.Rows().Rowid(0);
    const long long minIndex = Scalar("SELECT MIN(displayIndex) FROM ContactList");
    pane.OnCommand(ContactCommand::SelectAllButton);
    WaitFor([&] { return pane.TickedCount() == contacts; }, "every row ticked");
    Measure(
        "move to top", contacts, [&] { pane.OnCommand(ContactCommand::MoveTickedToTop); },
        [] { return true; },
        "SELECT displayIndex=" + std::to_string(minIndex - contacts) +
            " FROM ContactList WHERE rowid=" + std::to_string(firstRowid));

    // Delete every ticked contact of the copies' group.
    WaitFor([&] { return !pane.Busy(); }, "the pane idle");
    pane.QueryContacts(kCopies, false, -1);
    WaitFor([&] { return pane.TotalRows() > 0; }, "the copies listed");
    pane.OnCommand(ContactCommand::SelectAllButton);
    WaitFor([&] { return pane.TickedCount() == pane.TotalRows(); }, "every copy ticked");
    Measure(
        "delete all ticked in a group", pane.TotalRows(),
        [&] { pane.OnCommand(ContactCommand::DeleteButton); }, [&] { return pane.TotalRows() == 0; },
        "SELECT NOT EXISTS (SELECT 1 FROM ContactList WHERE groupID=" + std::to_string(kCopies) + ")");
    pane.close();
    // The picker's list and the date messages see the generated contacts
    // alone again (a sheet holds 1,048,576 rows: the export of 1,100,000 fails).
    Exec("DELETE FROM ContactList WHERE groupID=" + std::to_string(kPart));
}

void Picker(int contacts, const QString& folder) {
    if (!AnyWanted({"generating name initials", "picker (两)行间全选, rows 5 and 10",
                    "picker 行下全选, 100,000 rows", "picker export"}))
        return;
    CDlgAddressList picker;
    picker.resize(1000, 700);
    picker.OnInitDialog();
    picker.show();
    WaitFor([&] { return picker.List()->ItemCount() > 0; }, "the picker's list");
    const long long all = picker.List()->ItemCount();

    Measure(
        "generating name initials", contacts,
        [&] { picker.OnMenuCommand(AddressListCommand::GenerateInitials, 0); }, [] { return true; },
        "SELECT NOT EXISTS (SELECT 1 FROM ContactList WHERE name!='' AND (firstLetter='' OR firstLetter IS "
        "NULL))");
    WaitFor([&] { return !picker.Busy(); }, "the picker idle");
    picker.QueryList(-1);
    WaitFor([&] { return picker.List()->ItemCount() == all; }, "the picker's list again");

    picker.OnMenuCommand(AddressListCommand::UntickAll, 0);
    picker.SetCellChecked(5, 0, true);
    picker.SetCellChecked(10, 0, true);
    WaitFor([&] { return picker.TickedCount() == 2; }, "rows 5 and 10 ticked");
    Measure(
        "picker (两)行间全选, rows 5 and 10", all,
        [&] { picker.OnMenuCommand(AddressListCommand::TickBetween, 5); },
        [&] { return picker.TickedCount() == 6; });

    const int part = static_cast<int>(std::min<long long>(100'000, all / 10));
    WaitFor([&] { return !picker.Busy(); }, "the picker idle");
    picker.OnMenuCommand(AddressListCommand::UntickAll, 0);
    WaitFor([&] { return picker.TickedCount() == 0; }, "the picker's ticks cleared");
    Measure(
        "picker 行下全选, 100,000 rows", part,
        [&] { picker.OnMenuCommand(AddressListCommand::TickBelow, static_cast<int>(all) - part); },
        [&] { return picker.TickedCount() == part; });

    WaitFor([&] { return !picker.Busy(); }, "the picker idle");
    picker.OnMenuCommand(AddressListCommand::UntickAll, 0);
    const QString file = folder + QStringLiteral("/picker.xlsx");
    const int before = Boxes();
    Measure(
        "picker export", all,
        [&] {
            SetNextFileName(file);
            picker.OnMenuCommand(AddressListCommand::Export, 0);
        },
        BoxAfter(before));
    picker.close();
}

void BatchDates(int contacts) {
    if (!Wanted("batch date query, a year"))
        return;
    CDlgBatchDateMSG dialog;
    dialog.SetClock([] { return QDateTime(QDate(2025, 1, 1), QTime(9, 0)); });
    dialog.resize(900, 650);
    dialog.show();
    Spin(20);
    auto* from = dialog.findChild<QDateEdit*>(QStringLiteral("1019"));
    auto* to = dialog.findChild<QDateEdit*>(QStringLiteral("1020"));
    if (!from || !to)
        throw std::runtime_error("the batch date dialog has no period");
    from->setDate(QDate(2025, 1, 1));
    to->setDate(QDate(2025, 12, 31));
    const int before = Boxes();
    Measure(
        "batch date query, a year", contacts, [&] { dialog.OnQuery(); },
        [&] { return dialog.List()->ItemCount() > 0 || Boxes() > before; });
    Note("batch date query, a year", "listed " + std::to_string(dialog.List()->ItemCount()));
    dialog.close();
}

void RecordExport(int records, const QString& folder) {
    if (!Wanted("record export"))
        return;
    CDlgMsgRecord page(nullptr);
    page.resize(1000, 700);
    page.show();
    page.QueryRecords(1000000003, QString(), -1);
    WaitFor([&] { return page.Rows().Count() > 0; }, "the records listed");
    const QString file = folder + QStringLiteral("/records.xlsx");
    const int before = Boxes();
    Measure(
        "record export", records,
        [&] {
            SetNextFileName(file);
            page.OnExport();
        },
        BoxAfter(before));
    page.close();
}

// The account dialogs against a service that takes the connection and never
// answers: each ends with its failure box once the client gives up.
void AccountDialogs() {
    if (!AnyWanted({"获取服务器 (service silent)", "测试连接 (service silent)", "recharge (service silent)",
                    "修改服务密码 (service silent)"}))
        return;
    RawHttpPeer silent;
    silent.setReply({std::string(), 3'600'000, 0});
    const QString ini = GetAppDirectory() + QStringLiteral("/ServerInfo.ini");
    for (const char* key : {"MainEndpoint", "BackupEndpoint", "IntlEndpoint"})
        ini::WriteString(ini, QStringLiteral("Deployment"), QLatin1String(key),
                         QString::fromStdString(silent.url()));
    SetServiceUrl(silent.url());
    AccountFields account;
    account[kAccountSerial] = QStringLiteral("SN-BENCH-01");
    account[kAccountPassword] = QStringLiteral("secret");
    g_pAccount.set(account);

    {
        CDlgNetSetting dialog(nullptr);
        dialog.show();
        Spin(20);
        int before = Boxes();
        Measure(
            "获取服务器 (service silent)", 1, [&] { dialog.OnGetServer(); }, BoxAfter(before));
        // The test goes through a proxy: the silent peer again.
        auto* proxy = dialog.findChild<QCheckBox*>(QStringLiteral("1010"));
        if (proxy && !proxy->isChecked())
            proxy->click();
        dialog.findChild<QLineEdit*>(QStringLiteral("21015"))->setText(QStringLiteral("127.0.0.1"));
        dialog.findChild<QLineEdit*>(QStringLiteral("31016"))->setText(QString::number(silent.port()));
        before = Boxes();
        Measure(
            "测试连接 (service silent)", 1, [&] { dialog.OnTestConnection(); }, BoxAfter(before));
        dialog.close();
    }
    {
        CDlgRecharge dialog;
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("1014"))->setText(QStringLiteral("ABCDEFGH123456789"));
        dialog.findChild<QLineEdit*>(QStringLiteral("21015"))->setText(QStringLiteral("a1b2c3"));
        const int before = Boxes();
        Measure(
            "recharge (service silent)", 1, [&] { dialog.OnOK(); }, BoxAfter(before));
        dialog.close();
    }
    {
        CDlgModiSerPWD dialog;
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("1014"))->setText(QStringLiteral("secret"));
        dialog.findChild<QLineEdit*>(QStringLiteral("21015"))->setText(QStringLiteral("123456"));
        dialog.findChild<QLineEdit*>(QStringLiteral("31016"))->setText(QStringLiteral("123456"));
        const int before = Boxes();
        Measure(
            "修改服务密码 (service silent)", 1, [&] { dialog.OnOK(); }, BoxAfter(before));
        dialog.close();
    }
    SetServiceUrl(std::string());
    SetProxySettings(nullptr, 0, nullptr, nullptr);
    SetServiceTimeoutCap(0);
    g_pAccount.clear();
}

// The .mms import and export of a file of about `mib` MiB: 20 frames, each
// with a sound part of mib/20 MiB, written untimed through ExportMms.
void MmsFile(int mib, const QString& folder) {
    if (!AnyWanted({".mms import (bytes)", ".mms export (bytes)"}))
        return;
    const qint64 part = std::max<qint64>(1, qint64(mib) * (1 << 20) / kMmsMaxFrames);
    std::vector<MMSCONTENT> frames;
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (int f = 0; f < kMmsMaxFrames; ++f) {
        MMSCONTENT frame;
        frame.soundPath = folder + QStringLiteral("/part%1.amr").arg(f);
        frame.text = QStringLiteral("第%1帧").arg(f + 1);
        QFile file(frame.soundPath);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write an MMS part");
        for (qint64 written = 0; written < part; written += chunk.size())
            file.write(chunk.constData(), std::min<qint64>(chunk.size(), part - written));
        frames.push_back(frame);
    }
    const QString source = folder + QStringLiteral("/source.mms");
    if (!ExportMms(source, QStringLiteral("大彩信"), frames))
        throw std::runtime_error("cannot write the .mms file");
    for (const MMSCONTENT& frame : frames)
        QFile::remove(frame.soundPath);
    const long long bytes = QFileInfo(source).size();

    CDlgSendMMS dialog;
    dialog.show();
    Spin(300); // its deferred loading
    int before = Boxes();
    Measure(
        ".mms import (bytes)", bytes,
        [&] {
            SetNextFileName(source);
            dialog.OnImport();
        },
        BoxAfter(before));
    const QString copy = folder + QStringLiteral("/copy.mms");
    before = Boxes();
    Measure(
        ".mms export (bytes)", bytes,
        [&] {
            SetNextFileName(copy);
            dialog.OnExport();
        },
        BoxAfter(before));
    dialog.close();
    QFile::remove(source);
    QFile::remove(copy);
}

// The main window over the whole database (its start needs the loopback
// messaging service for the account's details), then the date messages
// loaded again with two of them switched on.
void MainWindow() {
    if (!Wanted("date messages loading (2 on)"))
        return;
    LoopbackMessagingService main;
    LoopbackMessagingService backup;
    const QString ini = GetAppDirectory() + QStringLiteral("/ServerInfo.ini");
    const auto deploy = [&](const char* key, const std::string& value) {
        ini::WriteString(ini, QStringLiteral("Deployment"), QLatin1String(key),
                         QString::fromStdString(value));
    };
    deploy("MainEndpoint", main.url());
    deploy("BackupEndpoint", backup.url());
    deploy("IntlEndpoint", backup.url("/gjwebservice.asmx"));
    deploy("BalanceUrl", backup.url("/GetBalance.ashx"));
    SetServiceUrl(std::string());
    AccountFields account;
    account[kAccountSerial] = QStringLiteral("SN-BENCH-01");
    account[kAccountPassword] = QStringLiteral("secret");
    g_pAccount.set(account);
    g_strAccountIni = GetAppDirectory() + QStringLiteral("/SN-BENCH-01.ini");
    const auto accountKey = [](const char* section, const QString& key, const QString& value) {
        ini::WriteString(g_strAccountIni, QLatin1String(section), key, value);
    };
    accountKey("SysSetting", QStringLiteral("Auto7"), QStringLiteral("1")); // no exit question

    {
        auto window =
            std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
        window->show();
        const auto t0 = Clock::now();
        while (!window->commandsReady() && MsSince(t0) < g_timeoutS * 1000.0)
            Spin(10);
        if (!window->commandsReady())
            throw std::runtime_error("the main window did not get ready");
        Spin(200);

        // Two date messages on: birthdays today and in three days.
        for (int n = 1; n <= 2; ++n) {
            accountKey("DateMSG", QStringLiteral("Name%1").arg(n), QStringLiteral("birthDay"));
            accountKey("DateMSG", QStringLiteral("AutoSend%1").arg(n), QStringLiteral("1"));
            accountKey("DateMSG", QStringLiteral("PreDays%1").arg(n),
                       n == 1 ? QStringLiteral("0") : QStringLiteral("3"));
            accountKey("DateMSG", QStringLiteral("SendTime%1").arg(n), QStringLiteral("09:00:00"));
            accountKey("DateMSG", QStringLiteral("Content%1").arg(n), QStringLiteral("<%姓名%>，生日快乐"));
        }
        Measure(
            "date messages loading (2 on)", Scalar("SELECT COUNT(*) FROM ContactList"),
            [&] { window->LoadDateMsgSettings(); },
            [&] {
                const std::vector<DATEMSGVALUE>& msgs = window->dateMsgs();
                return msgs.size() >= 2 && msgs[0].autoSend != 0 && msgs[1].autoSend != 0 &&
                       !msgs[0].numberItems.empty();
            });
        window->OnClose(false);
        Spin(100);
    }
    g_strAccountIni.clear();
    g_pAccount.clear();
    SetServiceUrl(std::string());
}

// `text` (UTF-8) padded to `width` terminal columns, a Chinese character taking two.
std::string Pad(const std::string& text, int width) {
    int columns = 0;
    for (const QChar c : QString::fromStdString(text))
        columns += c.unicode() >= 0x2E80 && !(c.unicode() >= 0xFF61 && c.unicode() <= 0xFFDC) ? 2 : 1;
    return text + std::string(static_cast<size_t>(std::max(0, width - columns)), ' ');
}

void PrintTable() {
    std::printf("\n%s %10s %16s %14s  %s\n", Pad("operation", 36).c_str(), "rows", "longest stall ms",
                "total time s", "verdict");
    for (const Row& r : g_table) {
        char stall[32];
        std::snprintf(stall, sizeof stall, "%.0f", r.stallMs);
        char total[32];
        if (r.timedOut)
            std::snprintf(total, sizeof total, "timeout");
        else
            std::snprintf(total, sizeof total, "%.2f", r.seconds);
        const char* verdict = r.timedOut         ? "timeout"
                              : r.stallMs <= 100 ? "ok (<= 100 ms)"
                                                 : "STALL (> 100 ms)";
        std::printf("%s %10lld %16s %14s  %s\n", Pad(r.operation, 36).c_str(), r.rows, stall, total, verdict);
    }
    std::printf("\n");
    for (const Row& r : g_table)
        if (!r.note.empty())
            std::printf("%s: %s\n", r.operation.c_str(), r.note.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int contacts = 1'000'000;
    int mmsMib = 400;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--only=", 0) == 0)
            g_only = arg.substr(7);
        else if (arg.rfind("--service-timeout=", 0) == 0)
            SetServiceTimeoutCap(std::max(1, std::atoi(arg.c_str() + 18)));
        else if (arg.rfind("--mms-mib=", 0) == 0)
            mmsMib = std::max(1, std::atoi(arg.c_str() + 10));
        else if (arg.rfind("--timeout=", 0) == 0)
            g_timeoutS = std::max(1, std::atoi(arg.c_str() + 10));
        else if (std::atoi(arg.c_str()) > 0)
            contacts = std::atoi(arg.c_str());
        else {
            std::fprintf(stderr,
                         "usage: %s [contacts] [--only=text] [--timeout=seconds] [--service-timeout=seconds] "
                         "[--mms-mib=n]\n",
                         argv[0]);
            return 1;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    SetAppDirectory(dir.path());
    if (OpenDatabase() != 0) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
    MessageBoxRecorder boxes; // every question answered Yes / OK
    g_boxes = &boxes;
    SetModalRunner(RunDialog);

    try {
        const auto t0 = Clock::now();
        Exec("DELETE FROM ContactGroup;"
             "INSERT INTO ContactGroup (GroupID, GroupName, MasterID) VALUES "
             "(1,'全部',0),(2,'副本',0),(3,'部分',0)");
        if (GenerateDatedContacts(contacts, kSource).count != contacts)
            throw std::runtime_error("generating the contacts failed");
        RecordGeneratorOptions options;
        options.records = contacts;
        options.numbersPerRecord = 1;
        options.received = 1000;
        options.smsSentOnly = true;
        if (!GenerateRecords(options, g_pDB, nullptr).ok)
            throw std::runtime_error("generating the records failed");
        std::fprintf(stderr, "built %d contacts and %d send records in %.1f s (untimed)\n", contacts,
                     contacts, MsSince(t0) / 1000.0);

        ContactPane(contacts);
        Picker(contacts, dir.path());
        BatchDates(contacts);
        RecordExport(contacts, dir.path());
        AccountDialogs();
        MainWindow();
        MmsFile(mmsMib, dir.path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        PrintTable();
        SetModalRunner({});
        g_boxes = nullptr;
        g_pLoginRights.reset();
        CloseDatabase();
        SetAppDirectory(QString());
        return 1;
    }

    PrintTable();
    SetModalRunner({});
    SetNextFileName(std::nullopt);
    g_boxes = nullptr;
    g_pLoginRights.reset();
    CloseDatabase();
    SetAppDirectory(QString());
    return 0;
}
