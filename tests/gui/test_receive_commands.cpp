// The main window's receiving: the receive window for the timer, the
// command, one job at a time on a worker, what the job shows, and the close
// while a job waits for the service.
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/main/main_window.h"
#include "gui/shell/app_control.h"
#include "gui/sms/received_record_view.h"
#include "gui/widgets/modal_runner.h"
#include "platform/encoding.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Builds one record in the form this test scripts as the answer to "mo". The fields are joined by
// commas: the id, the service code that SetUp also gives in GetAllInfo2, the sender, the text
// converted to GBK and then URL-encoded, and a fixed send time.
std::string MoRecord(const std::string& id, const std::string& sender, const char* textUtf8) {
    return id + ",10690000," + sender + "," + UrlEncode(enc::ToGbk(QString::fromUtf8(textUtf8))) +
           ",2026-12-10 10:00:00";
}

// Returns the first column of the first row as an int. It returns -1 when the statement gives no
// row, so a query that failed cannot pass as a count of zero.
int Count(const std::string& sql) {
    SqlStatement st(g_pDB, sql);
    return st.step() == SQLITE_ROW ? static_cast<int>(st.int64(0)) : -1;
}

class ReceiveCommandTest : public ServiceTest {
protected:
    // SetUp runs the base fixture first, because it supplies the folder that holds the account
    // file. The account file is named before set() writes Auto7 into it. GetAllInfo2 then answers
    // with the same service code that MoRecord puts into each record.
    void SetUp() override {
        ServiceTest::SetUp();
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        set("SysSetting", "Auto7", "1");
        // Every modal dialog the window opens ends at once with IDCANCEL, so no test blocks on a
        // dialog. The runner that was in place before is kept so TearDown can put it back.
        m_previousRunner = SetModalRunner([](QDialog&) { return int(IDCANCEL); });
        m_main->script("GetAllInfo2", LoopbackAnswer::Registry(
                                          {{"RESULT", "0"}, {"ROLES", "0"}, {"SERVICECODE", "10690000"}}));
    }
    void TearDown() override {
        // The window is destroyed first, while the modal runner, the timeout cap and the account
        // path it may still use are in place. The rest is then undone in the reverse order of
        // SetUp.
        m_window.reset();
        SetModalRunner(m_previousRunner);
        SetServiceTimeoutCap(0);
        ReopenMessageBoxes();
        ClearQuitRequest();
        g_strAccountIni.clear();
        ServiceTest::TearDown();
    }
    // Writes one key into the account INI, the file from which the window reads its settings, such
    // as the receive window's StartTime and EndTime.
    void set(const char* section, const char* key, const char* value) {
        ini::WriteString(g_strAccountIni, QLatin1String(section), QLatin1String(key),
                         QString::fromUtf8(value));
    }
    CCorvelaneDlg& open() {
        // The main window is built with the rights list "AD". Its clock is pinned so that
        // IsInReceiveWindow depends only on the INI times and never on the real time.
        m_window =
            std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
        // 2026-12-11 03:00, a Friday night.
        m_window->setClock([] { return QDateTime(QDate(2026, 12, 11), QTime(3, 0)); });
        m_window->show();
        // EXPECT rather than ASSERT, because open() returns a reference and a fatal assertion
        // cannot return one.
        EXPECT_TRUE(WaitUntil([&] { return m_window->commandsReady(); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        // Past the first selection of the tree.
        WaitUntil([] { return false; }, 200ms);
        return *m_window;
    }
    // Counts the "mo" calls the loopback service has received so far, so each check can prove how
    // many receives reached the service.
    size_t moCalls() const { return m_main->calls("mo").size(); }
    // True once the receive worker has stopped. False if it is still running when the time bound
    // ends.
    bool jobDone() {
        return WaitUntil([&] { return !m_window->receiveWorkerRunning(); },
                         std::chrono::milliseconds(TimeBoundMs(10000)));
    }
    // Reads the node id stored under Qt::UserRole of the tree's current item. Gives -1 when
    // nothing is current, which never equals a real node.
    qint64 selectedNode() const {
        QTreeWidgetItem* item = m_window->tree()->currentItem();
        return item ? item->data(0, Qt::UserRole).toLongLong() : -1;
    }

    std::unique_ptr<CCorvelaneDlg> m_window;
    ModalRunner m_previousRunner;
};

using ReceivedTrafficWindow = ReceiveCommandTest;

} // namespace

TEST_F(ReceivedTrafficWindow, TimerOutsideTheWindowSkipsTheCommandReceives) {
    set("SysSetting", "StartTime", "22:00:00");
    set("SysSetting", "EndTime", "07:00:00");
    open();
    EXPECT_FALSE(m_window->IsInReceiveWindow());
    // Outside the window the timer starts no worker. The 100 ms pump that follows gives a late
    // call time to arrive before the count is checked against zero.
    m_window->OnTimer(11);
    EXPECT_FALSE(m_window->receiveWorkerRunning());
    WaitUntil([] { return false; }, 100ms);
    EXPECT_EQ(moCalls(), 0u);
    m_main->script("mo", LoopbackAnswer::Text("1"));
    // The menu command receives even outside the window and reports its result in a message box,
    // unlike the timer.
    m_window->OnMenuCommand(MenuCommand::ReceiveSms);
    ASSERT_TRUE(jobDone());
    EXPECT_EQ(moCalls(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return m_boxes->texts().contains(LoadStr(353)); }));
    // The timer inside the window receives too, and shows no box.
    set("SysSetting", "StartTime", "");
    set("SysSetting", "EndTime", "");
    // With both times empty the same timer call now receives, making a second "mo" call. The box
    // text is still counted once, so the timer's receive shows no box.
    m_window->OnTimer(11);
    ASSERT_TRUE(jobDone());
    WaitUntil([] { return false; }, 100ms);
    EXPECT_EQ(moCalls(), 2u);
    EXPECT_EQ(m_boxes->texts().count(LoadStr(353)), 1);
}

TEST_F(ReceivedTrafficWindow, ManualBatchSelectsTheReceivedNode) {
    open();
    ASSERT_NE(selectedNode(), node::Received);
    m_main->script("mo", LoopbackAnswer::Text(MoRecord("1", "13900000001", "你好")));
    // After a manual batch the tree moves to the Received node, and the stored message appears in
    // that node's view as well as in the table.
    m_window->ReceiveMessages(1);
    ASSERT_TRUE(jobDone());
    EXPECT_TRUE(WaitUntil([&] { return selectedNode() == node::Received; }));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM receivedMSGRecord"), 1);
    // The node's view, queried when the node was chosen, lists the message.
    const auto* view = dynamic_cast<CDlgMsgRecord1Received*>(m_window->currentView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->List()->model(), nullptr);
    EXPECT_EQ(view->List()->model()->rowCount(), 1);
}

// While the service holds its answer the window goes on (its timers fire),
// a timer call starts no second job, and a command during the job makes it
// answer as to the command.
TEST_F(ReceivedTrafficWindow, HeldAnswerOneJobAndTheWindowGoesOn) {
    open();
    // A held answer keeps the "mo" call waiting until release(), so the job stays on its worker
    // for the checks that follow.
    m_main->scriptOnce("mo", LoopbackAnswer::Held(LoopbackAnswer::Text(MoRecord("1", "13900000001", "x"))));
    m_window->ReceiveMessages(0);
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(5000)));
    // A separate 20 ms timer has to tick five times while the answer is held, which shows the
    // window's event loop still runs during the job.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 5; }, std::chrono::milliseconds(TimeBoundMs(3000))));
    // A timer call and a menu command during the job start no second job. The "mo" count is still
    // one after release.
    m_window->OnTimer(11);
    m_window->OnMenuCommand(MenuCommand::ReceiveSms);
    EXPECT_TRUE(m_window->receiveWorkerRunning());
    m_main->release();
    ASSERT_TRUE(jobDone());
    EXPECT_EQ(moCalls(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return selectedNode() == node::Received; }));
}

TEST_F(ReceivedTrafficWindow, CloseDuringAHeldReceiveEndsWithinTheCallsTimeOut) {
    // The service timeout is capped so that a close waiting on the held call ends within the time
    // bound.
    SetServiceTimeoutCap(1);
    open();
    m_main->scriptOnce("mo", LoopbackAnswer::Held(LoopbackAnswer::Text(MoRecord("1", "13900000001", "x"))));
    m_window->ReceiveMessages(1);
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(5000)));
    QElapsedTimer clock;
    clock.start();
    // The answer is released only after these checks, so the close had to end the job without it:
    // the worker has stopped and no result box was shown.
    m_window->OnClose(false);
    EXPECT_LT(clock.elapsed(), TimeBoundMs(15000));
    EXPECT_FALSE(m_window->receiveWorkerRunning());
    EXPECT_FALSE(m_boxes->texts().contains(LoadStr(353)));
    m_main->release();
}
