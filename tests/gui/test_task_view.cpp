// The task list view and the task reminder popup, driven as a user would,
// on stored tasks; then both inside the real main window with its clock.
#include "gui/automation/task_view.h"

#include "automation/task_list.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/create_task_dialog.h"
#include "gui/automation/task_tip_dialog.h"
#include "gui/main/main_window.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/service_fixture.h"
#include "tests/support/stored_tasks.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Every row of a table, its cells joined by "|".
template <typename Id> QStringList Rows(QWidget& window, Id id) {
    auto* list = Child<QTableWidget>(window, id);
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(r, c) ? list->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

template <typename Id> void SelectRows(QWidget& window, Id id, std::initializer_list<int> rows) {
    auto* list = Child<QTableWidget>(window, id);
    list->clearSelection();
    for (const int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<std::string> DetailRows(int taskID) {
    return QueryRows(g_pDB, "SELECT fullTime,isCompleted FROM taskDetail WHERE taskID=" +
                                std::to_string(taskID) + " ORDER BY fullTime");
}

// The tasks of the view and popup tests: 12 weekly with two of three
// occurrences done, 15 once and done, 21 with an occurrence in 12's open minute.
void StoreViewTasks() {
    StoreTask(g_pDB, {12,
                      Q("周会"),
                      Q("10"),
                      {Q("2024-05-06 09:00"), Q("2024-05-13 09:00"), Q("2024-05-20 09:00")},
                      {Q("2024-05-06 09:00"), Q("2024-05-13 09:00")},
                      Q("每周一")});
    StoreTask(g_pDB, {15, Q("交报表"), Q(""), {Q("2024-05-31 17:00")}, {Q("2024-05-31 17:00")}, Q("月底")});
    StoreTask(g_pDB, {21, Q("客户回访"), Q("0"), {Q("2024-05-20 09:00"), Q("2024-05-27 09:00")}, {}});
}

// The wizard as the view and the popup open it: what it was handed, and
// what it answers.
struct WizardStandIn {
    std::vector<std::optional<TASK_SETTING>> calls;
    std::function<int(const TASK_SETTING*)> answer;
    TaskWizardRunner previous;
    WizardStandIn() {
        previous = SetTaskWizardRunner([this](QWidget*, const TASK_SETTING* existing) {
            calls.push_back(existing ? std::optional<TASK_SETTING>(*existing) : std::nullopt);
            return answer ? answer(existing) : 1002;
        });
    }
    ~WizardStandIn() { SetTaskWizardRunner(previous); }
};

class TaskListView : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
        StoreViewTasks();
        m_view = std::make_unique<CDlgTask>(&m_parent);
        m_view->resize(860, 520);
        m_view->LoadTasks();
    }
    void TearDown() override {
        m_view.reset();
        g_pLoginRights.reset();
        ProgramFolderTest::TearDown();
    }
    QString Label(const char* name) { return Child<QLabel>(*m_view, name)->text(); }

    MessageBoxRecorder m_boxes;
    WizardStandIn m_wizard;
    QWidget m_parent;
    std::unique_ptr<CDlgTask> m_view;
};

TEST_F(TaskListView, ListsTasksWithDoneAndTheSelectedTasksOccurrences) {
    EXPECT_EQ(Rows(*m_view, TaskControl::Tasks),
              (QStringList{Q("周会|否|2024-01-01 08:00:00|每周一"), Q("交报表|是|2024-01-01 08:00:00|月底"),
                           Q("客户回访|否|2024-01-01 08:00:00|")}));
    EXPECT_EQ(Label("taskCountLabel"), Q("当前任务数:"));
    EXPECT_EQ(Label("taskCount"), "3");
    // The first task is selected and its occurrences shown.
    EXPECT_EQ(Rows(*m_view, TaskControl::Details),
              (QStringList{Q("是|2024-05-06 09:00"), Q("是|2024-05-13 09:00"), Q("否|2024-05-20 09:00")}));
    EXPECT_EQ(Label("detailCountLabel"), Q("明细条数:"));
    EXPECT_EQ(Label("detailCount"), "3");

    SelectRows(*m_view, TaskControl::Tasks, {1});
    EXPECT_EQ(Rows(*m_view, TaskControl::Details), QStringList{Q("是|2024-05-31 17:00")});
    EXPECT_EQ(Label("detailCount"), "1");

    // Another task's occurrence being opened or done never changes "完成".
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE taskDetail SET isCompleted=1 WHERE taskID=21"), SQLITE_OK);
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM taskDetail WHERE taskID=15"), SQLITE_OK);
    m_view->LoadTasks();
    EXPECT_EQ(Rows(*m_view, TaskControl::Tasks),
              (QStringList{Q("周会|否|2024-01-01 08:00:00|每周一"), Q("交报表|是|2024-01-01 08:00:00|月底"),
                           Q("客户回访|是|2024-01-01 08:00:00|")}));
}

TEST_F(TaskListView, ModifyNeedsExactlyOneTaskAndHandsItOverWithItsOccurrences) {
    for (const auto& selection : {std::initializer_list<int>{}, std::initializer_list<int>{0, 2}}) {
        SelectRows(*m_view, TaskControl::Tasks, selection);
        m_boxes.clear();
        Click(*m_view, TaskControl::ModifyButton);
        EXPECT_EQ(m_boxes.texts(), QStringList{Q("只能针对选定的一条记录进行此操作")});
    }
    EXPECT_TRUE(m_wizard.calls.empty());

    int changed = 0;
    QObject::connect(m_view.get(), &CDlgTask::tasksChanged, [&changed] { ++changed; });
    SelectRows(*m_view, TaskControl::Tasks, {2});
    Click(*m_view, TaskControl::ModifyButton);
    ASSERT_EQ(m_wizard.calls.size(), 1u);
    ASSERT_TRUE(m_wizard.calls[0].has_value());
    EXPECT_EQ(m_wizard.calls[0]->taskID, 21);
    EXPECT_EQ(m_wizard.calls[0]->name, Q("客户回访"));
    EXPECT_EQ(m_wizard.calls[0]->readOnly, 0);
    EXPECT_EQ(m_wizard.calls[0]->occurrenceTimes,
              (std::vector<QString>{Q("2024-05-20 09:00"), Q("2024-05-27 09:00")}));
    EXPECT_EQ(changed, 0); // cancelled: nothing to reload

    // A saved task shows at once, and the reminders hear of it.
    m_wizard.answer = [](const TASK_SETTING* existing) {
        EXPECT_EQ(existing, nullptr);
        StoreTask(g_pDB, {40, Q("新任务"), Q("5"), {Q("2024-06-01 08:00")}, {}});
        return 1003;
    };
    Click(*m_view, TaskControl::NewTaskButton);
    EXPECT_EQ(Label("taskCount"), "4");
    EXPECT_EQ(Rows(*m_view, TaskControl::Tasks).last(), Q("新任务|否|2024-01-01 08:00:00|"));
    EXPECT_EQ(changed, 1);
}

TEST_F(TaskListView, DeleteNeedsRightTwelveThenRemovesBothTablesRows) {
    QStringList operatorRights(21, QStringLiteral("1"));
    operatorRights[0] = QStringLiteral("OP");
    operatorRights[12] = QStringLiteral("0");
    g_pLoginRights = std::make_unique<QStringList>(operatorRights);
    int changed = 0;
    QObject::connect(m_view.get(), &CDlgTask::tasksChanged, [&changed] { ++changed; });
    SelectRows(*m_view, TaskControl::Tasks, {0, 2});
    Click(*m_view, TaskControl::DeleteButton);
    EXPECT_EQ(m_boxes.texts(), QStringList{Q("您没有相应权限进行此操作.")});
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskInfo"), 3);

    operatorRights[12] = QStringLiteral("1");
    g_pLoginRights = std::make_unique<QStringList>(operatorRights);
    m_boxes.clear();
    m_boxes.queueAnswer(IDNO);
    Click(*m_view, TaskControl::DeleteButton);
    EXPECT_EQ(m_boxes.texts(), QStringList{Q("已选中2条记录,确定删除?")});
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskInfo"), 3);

    m_boxes.clear();
    m_boxes.queueAnswer(IDYES);
    Click(*m_view, TaskControl::DeleteButton);
    EXPECT_EQ(QueryRows(g_pDB, "SELECT taskID FROM taskInfo"), std::vector<std::string>{"15"});
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT taskID FROM taskDetail"), std::vector<std::string>{"15"});
    EXPECT_EQ(Rows(*m_view, TaskControl::Tasks), QStringList{Q("交报表|是|2024-01-01 08:00:00|月底")});
    EXPECT_EQ(Label("taskCount"), "1");
    EXPECT_EQ(changed, 1);
}

TEST_F(TaskListView, MarkDoneTouchesOnlyTheSelectedTasksOccurrence) {
    SelectRows(*m_view, TaskControl::Details, {});
    std::unique_ptr<QMenu> menu = m_view->CreateDetailMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), Q("标记完成"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    SelectRows(*m_view, TaskControl::Details, {2}); // 周会 at 2024-05-20 09:00, a minute 客户回访 shares
    m_view->OnCommand(TaskCommand::MarkDone);
    EXPECT_EQ(DetailRows(12).back(), "2024-05-20 09:00|1");
    EXPECT_EQ(DetailRows(21), (std::vector<std::string>{"2024-05-20 09:00|0", "2024-05-27 09:00|0"}));
    EXPECT_EQ(Rows(*m_view, TaskControl::Details).last(), Q("是|2024-05-20 09:00"));
    // Its last open occurrence done, the task is done.
    EXPECT_EQ(Rows(*m_view, TaskControl::Tasks).first(), Q("周会|是|2024-01-01 08:00:00|每周一"));
}

// Every text the two windows show has its English.
TEST_F(TaskListView, EnglishForms) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    {
        CDlgTask view(&m_parent);
        CDlgTaskTip tip;
        for (QWidget* window : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&tip)})
            for (const QString& text : ShownTexts(*window))
                EXPECT_FALSE(HasChinese(text)) << text.toStdString();
        EXPECT_EQ(tip.windowTitle(), QStringLiteral("Task reminder"));
        const std::unique_ptr<QMenu> menu = view.CreateTaskMenu();
        for (QAction* action : menu->actions())
            EXPECT_FALSE(HasChinese(action->text())) << action->text().toStdString();
    }
    SetUiLanguage(kLangChinese);
}

class TaskListScreenshots : public TaskListView {};

TEST_F(TaskListScreenshots, ViewAndReminder) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        m_view = std::make_unique<CDlgTask>(&m_parent);
        m_view->resize(860, 520);
        m_view->LoadTasks();
        m_view->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_view->grab().save(path("task-view.png")));

        CDlgTaskTip tip;
        tip.SetClock([] { return QDateTime(QDate(2024, 5, 20), QTime(8, 50)); });
        tip.SetTaskIds(QStringLiteral("12,21"));
        tip.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(tip.grab().save(path("task-reminder.png")));
    });
}

// ---- the reminder popup ------------------------------------------------------------

class TaskTipsWindow : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        StoreViewTasks();
        m_tip = std::make_unique<CDlgTaskTip>();
        m_tip->SetClock([this] { return m_now; });
    }
    void TearDown() override {
        m_tip.reset();
        ProgramFolderTest::TearDown();
    }
    bool Enabled(const char* id) { return Enabled(*m_tip, id); }
    static bool Enabled(QWidget& window, const char* id) {
        return Child<QPushButton>(window, id)->isEnabled();
    }

    MessageBoxRecorder m_boxes;
    WizardStandIn m_wizard;
    QDateTime m_now{QDate(2024, 5, 20), QTime(8, 50, 30)};
    std::unique_ptr<CDlgTaskTip> m_tip;
};

TEST_F(TaskTipsWindow, ListsTheDueTasksAndMarksEachRowsOwnOccurrence) {
    EXPECT_EQ(m_tip->windowTitle(), Q("任务界面提醒"));
    // 99 was deleted meanwhile.
    m_tip->SetTaskIds(QStringLiteral("21,99,12"));
    EXPECT_EQ(m_tip->taskIds(), QStringLiteral("12,21,99"));
    EXPECT_EQ(Rows(*m_tip, "31022"),
              (QStringList{Q("周会|2024-05-20 09:00"), Q("客户回访|2024-05-20 09:00")}));
    EXPECT_TRUE(Enabled("1003"));
    EXPECT_TRUE(Enabled("1004"));

    SelectRows(*m_tip, "31022", {});
    EXPECT_FALSE(Enabled("1003"));
    EXPECT_FALSE(Enabled("1004"));
    std::unique_ptr<QMenu> menu = m_tip->CreateContextMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    for (QAction* action : menu->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    int changed = 0;
    QObject::connect(m_tip.get(), &CDlgTaskTip::tasksChanged, [&changed] { ++changed; });
    SelectRows(*m_tip, "31022", {1});
    Click(*m_tip, "1004");
    EXPECT_EQ(DetailRows(21), (std::vector<std::string>{"2024-05-20 09:00|1", "2024-05-27 09:00|0"}));
    EXPECT_EQ(DetailRows(12).back(), "2024-05-20 09:00|0");
    EXPECT_EQ(changed, 1);
}

TEST_F(TaskTipsWindow, ViewTaskOpensTheWizardReadOnlyOnTheTask) {
    m_tip->SetTaskIds(QStringLiteral("12"));
    int changed = 0;
    QObject::connect(m_tip.get(), &CDlgTaskTip::tasksChanged, [&changed] { ++changed; });
    m_wizard.answer = [](const TASK_SETTING*) { return 1003; };
    Click(*m_tip, "1003");
    ASSERT_EQ(m_wizard.calls.size(), 1u);
    ASSERT_TRUE(m_wizard.calls[0].has_value());
    EXPECT_EQ(m_wizard.calls[0]->taskID, 12);
    EXPECT_EQ(m_wizard.calls[0]->readOnly, 1);
    EXPECT_EQ(m_wizard.calls[0]->occurrenceTimes,
              (std::vector<QString>{Q("2024-05-06 09:00"), Q("2024-05-13 09:00"), Q("2024-05-20 09:00")}));
    EXPECT_EQ(changed, 1);
}

// A task that joins later comes with its own next occurrence; the rows
// already shown keep the occurrence they reminded of, also once it passed,
// so "标记完成" still marks it.
TEST_F(TaskTipsWindow, LaterIdsJoinAndTheShownRowsStayAsTheyWere) {
    m_tip->SetTaskIds(QStringLiteral("21"));
    SelectRows(*m_tip, "31022", {0});
    m_now = QDateTime(QDate(2024, 5, 20), QTime(9, 30));
    m_tip->AddTaskIds(QStringLiteral("12"));
    EXPECT_EQ(m_tip->taskIds(), QStringLiteral("12,21"));
    EXPECT_EQ(Rows(*m_tip, "31022"), (QStringList{Q("周会|"), Q("客户回访|2024-05-20 09:00")}));
    auto* list = Child<QTableWidget>(*m_tip, "31022");
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1);
    Click(*m_tip, "1004");
    EXPECT_EQ(DetailRows(21).front(), "2024-05-20 09:00|1");
}

// "标记完成" clicked with the mouse: the row's occurrence is done and the row
// leaves the window; with no row left the window closes, so the main window
// is not held behind a reminder with nothing to do.
TEST_F(TaskTipsWindow, MarkedRowsLeaveAndTheLastOneClosesTheWindow) {
    struct Case {
        const char* what;
        const char* ids;
        int row;               // the row clicked
        int task;              // its task
        QStringList rowsAfter; // what the window still shows
        bool open;
    };
    const Case cases[] = {
        {"the only row", "21", 0, 21, {}, false},
        {"one of two", "12,21", 1, 21, {Q("周会|2024-05-20 09:00")}, true},
        {"the other of two", "12,21", 0, 12, {Q("客户回访|2024-05-20 09:00")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "UPDATE taskDetail SET isCompleted=0 WHERE fullTime='2024-05-20 09:00'");
        CDlgTaskTip tip;
        tip.SetClock([this] { return m_now; });
        tip.SetTaskIds(QString::fromLatin1(c.ids));
        tip.show();
        auto* list = Child<QTableWidget>(tip, "31022");
        const QRect cell = list->visualRect(list->model()->index(c.row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
        QTest::mouseClick(Child<QPushButton>(tip, "1004"), Qt::LeftButton);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT isCompleted FROM taskDetail WHERE fullTime='2024-05-20 09:00' "
                                     "AND taskID=" +
                                         std::to_string(c.task)),
                  1);
        EXPECT_EQ(Rows(tip, "31022"), c.rowsAfter);
        EXPECT_EQ(tip.isVisible(), c.open);
        if (c.open) {
            // The row left is ready for the next click.
            EXPECT_TRUE(Enabled(tip, "1004"));
        } else {
            EXPECT_EQ(tip.result(), QDialog::Accepted);
        }
    }
}

// ---- inside the main window --------------------------------------------------------

class TaskTipsMainWindow : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        ini::WriteString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"),
                         QStringLiteral("1"));
        m_main->script("GetAllInfo2",
                       LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}, {"SERVICECODE", ""}}));
        m_previousRunner = SetModalRunner([this](QDialog& dialog) {
            auto* tip = qobject_cast<CDlgTaskTip*>(&dialog);
            if (tip)
                m_popups.push_back(tip->taskIds());
            if (m_onModal)
                return m_onModal(dialog);
            return int(IDCANCEL);
        });
    }
    void TearDown() override {
        m_window.reset();
        SetModalRunner(m_previousRunner);
        g_strAccountIni.clear();
        ServiceTest::TearDown();
    }
    // The window on the test's clock, up with its commands.
    CCorvelaneDlg& open() {
        m_window =
            std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
        m_window->setClock([this] { return m_now; });
        m_window->show();
        EXPECT_TRUE(WaitUntil([&] { return m_window->commandsReady(); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        return *m_window;
    }
    // Timer 12 at `now`.
    void tickAt(const QDateTime& now) {
        m_now = now;
        m_window->OnTimer(12);
    }

    QDateTime m_now;
    std::unique_ptr<CCorvelaneDlg> m_window;
    QStringList m_popups; // each popup's ids
    std::function<int(QDialog&)> m_onModal;
    ModalRunner m_previousRunner;
};

// Reminders stored before the start remind without any wizard run; two due
// in one minute share one popup, and one due while it is open joins it.
TEST_F(TaskTipsMainWindow, StartUpLoadsTipsAndOnePopupGathersTheDueTasks) {
    const QDate day(2026, 12, 10);
    StoreTask(g_pDB, {12, Q("周会"), Q("5"), {Q("2026-12-10 10:05")}, {}});
    StoreTask(g_pDB, {15, Q("报表"), Q("10"), {Q("2026-12-10 10:10")}, {Q("2026-12-10 10:10")}});
    StoreTask(g_pDB, {17, Q("回访"), Q("10"), {Q("2026-12-10 10:40")}, {}});
    StoreTask(g_pDB, {18, Q("不提醒"), Q(""), {Q("2026-12-10 10:00")}, {}});
    m_now = QDateTime(day, QTime(9, 59, 40));
    open();
    ASSERT_NE(m_window->timer(12), nullptr);
    EXPECT_TRUE(m_window->timer(12)->isActive());
    EXPECT_EQ(m_window->taskTips().size(), 3u);

    QStringList shown;
    m_onModal = [&](QDialog& dialog) {
        auto* tip = qobject_cast<CDlgTaskTip*>(&dialog);
        if (!tip)
            return int(IDCANCEL);
        EXPECT_EQ(m_window->taskTipWindow(), tip);
        shown = Rows(*tip, "31022");
        // 17 comes due while the popup is open: it joins, no second popup.
        tickAt(QDateTime(day, QTime(10, 30, 5)));
        shown = Rows(*tip, "31022");
        return int(IDCANCEL);
    };
    tickAt(QDateTime(day, QTime(10, 0, 10)));
    EXPECT_EQ(m_popups, QStringList{QStringLiteral("12,15")});
    EXPECT_EQ(shown, (QStringList{Q("周会|2026-12-10 10:05"), Q("报表|2026-12-10 10:10"),
                                  Q("回访|2026-12-10 10:40")}));
    EXPECT_EQ(m_window->taskTipWindow(), nullptr);
    tickAt(QDateTime(day, QTime(10, 0, 50))); // the same minute once more
    EXPECT_EQ(m_popups.size(), 1);
}

// The popup runs its own modal loop over the main window: marking its only
// task done ends that loop, and the next minute may remind again.
TEST_F(TaskTipsMainWindow, MarkingTheLastReminderDoneEndsThePopup) {
    const QDate day(2026, 12, 10);
    StoreTask(g_pDB, {12, Q("周会"), Q("5"), {Q("2026-12-10 10:05")}, {}});
    m_now = QDateTime(day, QTime(9, 59, 40));
    open();
    std::optional<int> result;
    bool stuck = false;
    m_onModal = [&](QDialog& dialog) {
        if (!qobject_cast<CDlgTaskTip*>(&dialog))
            return int(IDCANCEL);
        QTimer::singleShot(
            0, &dialog, [&dialog] { QTest::mouseClick(Child<QPushButton>(dialog, "1004"), Qt::LeftButton); });
        // A window that stays open is ended here, so the test reports it
        // instead of waiting for ever.
        QTimer::singleShot(TimeBoundMs(10000), &dialog, [&] {
            stuck = true;
            dialog.done(QDialog::Rejected);
        });
        result = dialog.exec();
        return *result;
    };
    tickAt(QDateTime(day, QTime(10, 0, 10)));
    EXPECT_EQ(m_popups, QStringList{QStringLiteral("12")});
    EXPECT_FALSE(stuck);
    EXPECT_EQ(result, std::optional<int>(QDialog::Accepted));
    EXPECT_EQ(DetailRows(12), std::vector<std::string>{"2026-12-10 10:05|1"});
    EXPECT_EQ(m_window->taskTipWindow(), nullptr);
}

TEST_F(TaskTipsMainWindow, DeletedTaskGivesNoPopup) {
    const QDate day(2026, 12, 10);
    StoreTask(g_pDB, {12, Q("周会"), Q("5"), {Q("2026-12-10 10:05")}, {}});
    m_now = QDateTime(day, QTime(9, 59, 40));
    open();
    ASSERT_EQ(m_window->taskTips().size(), 1u);
    ASSERT_TRUE(DeleteTasks(g_pDB, {12})); // behind the window's back: its list still has the tip
    tickAt(QDateTime(day, QTime(10, 0, 10)));
    EXPECT_TRUE(m_popups.isEmpty());
}

// A reminder shown in its minute does not come again from a window started
// again within that minute.
TEST_F(TaskTipsMainWindow, AReminderIsShownOnceAcrossARestartInItsMinute) {
    const QDate day(2026, 12, 10);
    StoreTask(g_pDB, {12, Q("周会"), Q("5"), {Q("2026-12-10 10:05")}, {}});
    m_now = QDateTime(day, QTime(9, 59, 40));
    open();
    tickAt(QDateTime(day, QTime(10, 0, 10)));
    ASSERT_EQ(m_popups, QStringList{QStringLiteral("12")});
    m_window.reset();
    m_now = QDateTime(day, QTime(10, 0, 40));
    open();
    ASSERT_EQ(m_window->taskTips().size(), 1u);
    tickAt(QDateTime(day, QTime(10, 1, 20)));
    EXPECT_EQ(m_popups, QStringList{QStringLiteral("12")});
}

// A reminder on screen stays on record until the user closes it or marks
// its tasks done: a program that died with it up shows it again at the next
// start, with the occurrence it reminded of even once that has passed, and
// marking it there marks that occurrence, not the next one.
TEST_F(TaskTipsMainWindow, AReminderOpenWhenTheProgramDiedComesBackAtTheNextStart) {
    const QDate day(2026, 12, 10);
    StoreTask(g_pDB, {12, Q("周会"), Q("5"), {Q("2026-12-10 10:05"), Q("2026-12-11 10:05")}, {}});
    const auto onScreen = [] { return ini::ReadString(g_strAccountIni, Q("TaskReminders"), Q("OnScreen")); };
    m_now = QDateTime(day, QTime(9, 59, 40));
    open();
    QString whileUp;
    m_onModal = [&](QDialog&) {
        whileUp = onScreen();
        return int(IDCANCEL);
    };
    tickAt(QDateTime(day, QTime(10, 0, 10)));
    EXPECT_EQ(whileUp, Q("12@2026-12-10 10:05"));
    EXPECT_EQ(onScreen(), QString()) << "closed by the user";

    // Closed by the user: a start brings nothing back.
    m_window.reset();
    m_now = QDateTime(day, QTime(10, 20));
    open();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_popups.size(), 1);

    // Killed with it up: it comes back, on the passed occurrence.
    m_window.reset();
    ini::WriteString(g_strAccountIni, Q("TaskReminders"), Q("OnScreen"), whileUp);
    QStringList shown;
    m_onModal = [&](QDialog& dialog) {
        auto* tip = qobject_cast<CDlgTaskTip*>(&dialog);
        if (!tip)
            return int(IDCANCEL);
        shown = Rows(*tip, "31022");
        QTimer::singleShot(
            0, &dialog, [&dialog] { QTest::mouseClick(Child<QPushButton>(dialog, "1004"), Qt::LeftButton); });
        QTimer::singleShot(TimeBoundMs(10000), &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
        return dialog.exec();
    };
    open();
    ASSERT_TRUE(
        WaitUntil([&] { return m_popups.size() == 2; }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(shown, QStringList{Q("周会|2026-12-10 10:05")});
    EXPECT_EQ(DetailRows(12), (std::vector<std::string>{"2026-12-10 10:05|1", "2026-12-11 10:05|0"}));
    EXPECT_EQ(onScreen(), QString());
}

// On the night summer time begins in Berlin, 60 minutes before 03:10 is
// 01:10; and a reminder due at 03:30 comes at 03:30, not when the clock jumps.
TEST_F(TaskTipsMainWindow, RemindsInRealMinutesAcrossTheClockChange) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDate day(2024, 3, 31);
    StoreTask(g_pDB, {30, Q("早班"), Q("60"), {Q("2024-03-31 03:10")}, {}});
    StoreTask(g_pDB, {31, Q("交接"), Q("10"), {Q("2024-03-31 03:40")}, {}});
    m_now = QDateTime(day, QTime(1, 9, 30), berlin);
    open();
    tickAt(QDateTime(day, QTime(1, 10, 5), berlin));
    EXPECT_EQ(m_popups, QStringList{QStringLiteral("30")});
    tickAt(QDateTime(day, QTime(1, 59, 30), berlin));
    tickAt(QDateTime(day, QTime(3, 0, 10), berlin)); // one real minute later
    EXPECT_EQ(m_popups, QStringList{QStringLiteral("30")});
    tickAt(QDateTime(day, QTime(3, 30, 5), berlin));
    EXPECT_EQ(m_popups, (QStringList{QStringLiteral("30"), QStringLiteral("31")}));
}

// A task saved through the menu's wizard shows in the task node; deleting it
// there takes its reminders away.
TEST_F(TaskTipsMainWindow, WizardFromTheMenuShowsTheTaskAndDeleteTakesItsTips) {
    m_now = QDateTime(QDate(2026, 12, 10), QTime(9, 0));
    open();
    ASSERT_TRUE(WaitUntil([&] { return m_window->currentView() != nullptr; }));
    EXPECT_TRUE(m_window->taskTips().empty());
    m_onModal = [](QDialog& dialog) {
        if (!qobject_cast<CDCreateTask1*>(&dialog))
            return int(IDCANCEL);
        StoreTask(g_pDB, {7, Q("新任务"), Q("5"), {Q("2026-12-10 11:00")}, {}});
        return 1003;
    };
    m_window->OnMenuCommand(MenuCommand::NewTask);
    auto* view = qobject_cast<CDlgTask*>(m_window->currentView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Rows(*view, TaskControl::Tasks), QStringList{Q("新任务|否|2024-01-01 08:00:00|")});
    EXPECT_EQ(m_window->taskTips().size(), 1u);

    // Once more while the list is shown: it reloads too.
    m_onModal = [](QDialog& dialog) {
        if (!qobject_cast<CDCreateTask1*>(&dialog))
            return int(IDCANCEL);
        StoreTask(g_pDB, {8, Q("第二个"), Q(""), {Q("2026-12-11 11:00")}, {}});
        return 1003;
    };
    m_window->OnMenuCommand(MenuCommand::NewTask);
    EXPECT_EQ(m_window->currentView(), view);
    EXPECT_EQ(Rows(*view, TaskControl::Tasks).size(), 2);

    m_boxes->queueAnswer(IDYES);
    SelectRows(*view, TaskControl::Tasks, {0, 1});
    Click(*view, TaskControl::DeleteButton);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskInfo"), 0);
    EXPECT_TRUE(m_window->taskTips().empty());
}

} // namespace
