// The task wizard as a user goes through it: the chain of pages and its
// results, what each page refuses, the lead times, the message text and the
// recipients, and the two Finish commits against the loopback service
// (accepted, refused, no answer, a transaction that fails). Pages after the
// first run through the modal runner, which plays the user's part.
#include "automation/task_tips.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/create_task_dialog.h"
#include "gui/automation/task_view.h"
#include "gui/main/main_window.h"
#include "gui/shell/app_control.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>

namespace {

const QDateTime kNow(QDate(2025, 6, 1), QTime(10, 0, 30));
const QString kExit = Q("确定退出?");
const QString kRefused = Q("定时短信未被接受，已记入失败记录。");
const QString kUnknown = Q("定时短信已提交，但未收到服务应答，结果未知，请核对后再决定是否重新提交。");
const QString kSaveFailed = Q("保存任务失败，未提交任何短信。");
const auto kCallBound = std::chrono::milliseconds(TimeBoundMs(20000));

using Step = std::function<void(QDialog&)>;

class TaskWizard : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ExecSql(nullptr, g_pDB,
                "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM taskInfo; DELETE FROM taskDetail;");
        m_previousRunner = SetModalRunner([this](QDialog& dialog) { return Play(dialog); });
    }
    void TearDown() override {
        SetModalRunner(m_previousRunner);
        SetServiceUrl(std::string());
        ServiceTest::TearDown();
    }

    // The user's part on the next page of that class; a page without one is
    // cancelled.
    void On(const char* page, Step step) { m_steps[QString::fromLatin1(page)].push_back(std::move(step)); }
    int Play(QDialog& dialog) {
        const QString name = QString::fromLatin1(dialog.metaObject()->className());
        m_opened << name;
        auto& queue = m_steps[name];
        if (queue.empty())
            return 1002;
        const Step step = std::move(queue.front());
        queue.pop_front();
        dialog.setResult(kStayedOpen);
        step(dialog);
        return dialog.result();
    }

    // Page 1, shown, with a fixed clock.
    std::unique_ptr<CDCreateTask1> Open(const TASK_SETTING* existing = nullptr) {
        auto page = std::make_unique<CDCreateTask1>(nullptr, existing);
        page->SetClock([] { return kNow; });
        page->show();
        return page;
    }
    static void Name(QDialog& page, const char* name, const char* type) {
        Click(page, type);
        Child<QLineEdit>(page, "1004")->setText(Q(name));
    }
    static Step Once(QDate date, QTime time) {
        return [date, time](QDialog& page) {
            Child<QDateEdit>(page, "21008")->setDate(date);
            Child<QTimeEdit>(page, "1009")->setTime(time);
            Click(page, "1041");
        };
    }
    static Step Text(const QString& text) {
        return [text](QDialog& page) {
            Child<QPlainTextEdit>(page, "1049")->setPlainText(text);
            Click(page, "1041");
        };
    }
    static Step Recipients(const char* lines) {
        return [lines](QDialog& page) {
            auto& recipients = static_cast<CDCreateTask5&>(page);
            recipients.AddTypedNumbers(Q(lines));
            Finish(recipients);
        };
    }
    static void Finish(QDialog& page) {
        auto& wizardPage = static_cast<CTaskWizardPage&>(page);
        Click(page, "21043");
        EXPECT_TRUE(WaitUntil([&] { return !wizardPage.IsBusy(); }, kCallBound));
    }
    // A timed message to `lines`, tomorrow at 09:00: the result of page 1.
    int RunTimedMessage(const char* lines, const QString& text = Q("明天开会")) {
        On("CDCreateTask2", Once(kNow.date().addDays(1), QTime(9, 0)));
        On("CDCreateTask4", Text(text));
        On("CDCreateTask5", Recipients(lines));
        auto wizard = Open();
        Name(*wizard, "开会通知", "1038");
        Click(*wizard, "1041");
        return wizard->result();
    }

    static std::vector<std::string> Tasks() {
        return QueryRows(g_pDB, "SELECT taskType,name,wndPreMinute,smsPreMinute,smsTipNums FROM taskInfo");
    }

    std::map<QString, std::deque<Step>> m_steps;
    QStringList m_opened;
    ModalRunner m_previousRunner;
};

// Back shows the page before again; Cancel and Finish end every page with
// the same result; Cancel asks once something was typed.
TEST_F(TaskWizard, BackReshowsCancelAndFinishCloseTheChain) {
    m_boxes->queueAnswer(IDYES);
    On("CDCreateTask2", [](QDialog& page) { Click(page, "1037"); });
    On("CDCreateTask2", [](QDialog& page) { Click(page, "2"); });
    auto wizard = Open();
    Name(*wizard, "周会", "1040");
    Click(*wizard, "1041");
    EXPECT_EQ(wizard->result(), kStayedOpen);
    EXPECT_TRUE(wizard->isVisible());
    Click(*wizard, "1041");
    EXPECT_EQ(wizard->result(), 1002);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(m_boxes->texts(), QStringList{kExit});
    EXPECT_EQ(m_opened, (QStringList{"CDCreateTask2", "CDCreateTask2"}));

    struct Case {
        const char* what;
        const char* name;
        const char* description;
        std::optional<int> answer; // the exit question's answer; none: not asked
        int result;
    };
    const Case cases[] = {
        {"nothing typed", "  ", "", std::nullopt, 1002},
        {"a name, No", "周会", "", IDNO, kStayedOpen},
        {"a description, Yes", "", "每周", IDYES, 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes->clear();
        if (c.answer)
            m_boxes->queueAnswer(*c.answer);
        auto page = Open();
        Child<QLineEdit>(*page, "1004")->setText(Q(c.name));
        Child<QPlainTextEdit>(*page, "21021")->setPlainText(Q(c.description));
        Click(*page, "2");
        EXPECT_EQ(page->result(), c.result);
        EXPECT_EQ(m_boxes->texts(), c.answer ? QStringList{kExit} : QStringList{});
    }
}

// What pages 1 and 2 refuse before the next page opens.
TEST_F(TaskWizard, FirstPagesRefuseWhatCannotRun) {
    struct Case {
        const char* what;
        const char* name;
        Step page2; // empty: page 2 is never reached
        std::optional<int> answer;
        QStringList told;
        bool reachedPage3;
    };
    const QDate today = kNow.date();
    const Case cases[] = {
        {"an empty name", "   ", {}, std::nullopt, {LoadStr(143)}, false},
        {"yesterday", "周会", Once(today.addDays(-1), QTime(12, 0)), std::nullopt, {LoadStr(144)}, false},
        {"earlier today", "周会", Once(today, QTime(9, 59)), std::nullopt, {LoadStr(145)}, false},
        {"in four minutes, No", "周会", Once(today, QTime(10, 4)), IDNO, {LoadStr(146)}, false},
        {"in four minutes, Yes", "周会", Once(today, QTime(10, 4)), IDYES, {LoadStr(146)}, true},
        {"in six minutes", "周会", Once(today, QTime(10, 6)), std::nullopt, {}, true},
        {"periodic without a schedule",
         "周会",
         [](QDialog& page) {
             Click(page, "1039"); // the schedule builder opens and is cancelled
             Click(page, "1041");
         },
         std::nullopt,
         {LoadStr(147)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes->clear();
        m_opened.clear();
        m_steps.clear();
        if (c.answer)
            m_boxes->queueAnswer(*c.answer);
        if (c.page2)
            On("CDCreateTask2", c.page2);
        auto wizard = Open();
        Name(*wizard, c.name, "1040");
        Click(*wizard, "1041");
        EXPECT_EQ(m_boxes->texts(), c.told);
        EXPECT_EQ(m_opened.contains("CDCreateTask3"), c.reachedPage3);
        if (!c.page2) {
            EXPECT_TRUE(m_opened.isEmpty());
            EXPECT_TRUE(Child<QLineEdit>(*wizard, "1004")->text().isEmpty());
        }
    }
}

// A task opened for viewing takes its stored time as it is and writes nothing.
TEST_F(TaskWizard, ReadOnlyTaskIsViewedWithoutQuestionsOrWrites) {
    TASK_SETTING viewed;
    viewed.taskType = 2;
    viewed.name = Q("旧会议");
    viewed.wndPreMinute = Q("5");
    viewed.occurrenceTimes = {Q("2025-06-01 10:04")};
    viewed.readOnly = 1;
    viewed.taskID = 7;
    On("CDCreateTask2", [](QDialog& page) {
        EXPECT_FALSE(Child<QDateEdit>(page, "21008")->isEnabled());
        EXPECT_EQ(Child<QTimeEdit>(page, "1009")->time(), QTime(10, 4));
        Click(page, "1041");
    });
    On("CDCreateTask3", [](QDialog& page) {
        EXPECT_FALSE(Child<QCheckBox>(page, "1006")->isEnabled());
        Click(page, "21043");
    });
    auto wizard = Open(&viewed);
    EXPECT_FALSE(Child<QLineEdit>(*wizard, "1004")->isEnabled());
    Click(*wizard, "1041");
    EXPECT_EQ(wizard->result(), 1003);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_TRUE(Tasks().empty());
}

// Stored minutes and shown lead times, both ways.
TEST_F(TaskWizard, LeadTimesAreStoredAsMinutesAndShownAsTheirEntry) {
    const struct {
        const char* stored;
        const char* shown;
    } shown[] = {{"60", "1小时"}, {"90", "1小时"}, {"30", "30分钟"}, {"1440", "24小时"}, {"5", "5分钟"}};
    for (const auto& c : shown) {
        SCOPED_TRACE(c.stored);
        TASK_SETTING existing;
        existing.taskType = 2;
        existing.wndPreMinute = Q(c.stored);
        TaskWizardState state;
        state.existing = &existing;
        state.current.taskType = 2;
        CDCreateTask3 page(state);
        EXPECT_TRUE(Child<QCheckBox>(page, "1006")->isChecked());
        EXPECT_EQ(Child<QComboBox>(page, "21040")->currentText(), Q(c.shown));
    }

    const struct {
        const char* chosen;
        const char* stored;
    } stored[] = {{"1小时", "60"}, {"24小时", "1440"}, {"5分钟", "5"}};
    for (const auto& c : stored) {
        SCOPED_TRACE(c.chosen);
        ExecSql(nullptr, g_pDB, "DELETE FROM taskInfo; DELETE FROM taskDetail;");
        TaskWizardState state;
        state.clock = [] { return kNow; };
        state.current.taskType = 2;
        state.current.name = Q("周会");
        state.current.occurrenceTimes = {Q("2025-06-02 09:00")};
        CDCreateTask3 page(state);
        EXPECT_FALSE(Child<QPushButton>(page, "1041")->isEnabled());
        Click(page, "1006");
        auto* combo = Child<QComboBox>(page, "21040");
        EXPECT_EQ(combo->currentIndex(), 0);
        combo->setCurrentText(Q(c.chosen));
        Finish(page);
        EXPECT_EQ(page.result(), 1003);
        EXPECT_EQ(Tasks(), std::vector<std::string>{std::string("2|周会|") + c.stored + "||"});
        EXPECT_EQ(QueryRows(g_pDB, "SELECT isCompleted FROM taskDetail"), std::vector<std::string>{"0"});
    }
    EXPECT_TRUE(m_main->calls().empty());
}

// The SMS reminder: its numbers are checked, an unticked box sends nothing
// whatever it still holds, a ticked one asks for the count and sends.
TEST_F(TaskWizard, SmsReminderNumbersAndTheirSubmission) {
    TASK_SETTING existing;
    existing.taskType = 2;
    existing.name = Q("周会");
    existing.smsPreMinute = Q("10");
    existing.smsTipNums = Q("13800000001,13800000002");
    existing.taskID = 40;

    struct Case {
        const char* what;
        bool untick;
        QString numbers; // typed over the stored ones when not null
        QStringList told;
        std::vector<std::string> task; // empty: nothing written
        size_t calls;
    };
    // 99 numbers of 11 digits and a last one of `lastDigits`, joined by ",":
    // 1,200 characters with 12 digits, 1,201 with 13.
    const auto numbers = [](int lastDigits) {
        QStringList lines;
        for (int i = 0; i < 99; ++i)
            lines << Q("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
        lines << QString(lastDigits, QLatin1Char('1'));
        return lines;
    };
    const QString longest = numbers(12).join(QLatin1Char('\n'));
    const QString tooMany = numbers(13).join(QLatin1Char('\n'));
    const Case cases[] = {
        {"unticked", true, QString(), {}, {"2|周会|||"}, 0},
        {"1,201 characters", false, tooMany, {LoadStr(149)}, {}, 0},
        {"1,200 characters",
         false,
         longest,
         {Q("共有100条定时短信.确定发送?")},
         {"2|周会||10|" + numbers(12).join(QLatin1Char(',')).toStdString()},
         1},
        {"no numbers", false, Q(""), {LoadStr(148)}, {}, 0},
        {"two numbers, one occurrence",
         false,
         QString(),
         {Q("共有2条定时短信.确定发送?")},
         {"2|周会||10|13800000001,13800000002"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM taskInfo; DELETE FROM taskDetail;");
        m_main->clear();
        m_boxes->clear();
        TaskWizardState state;
        state.clock = [] { return kNow; };
        state.existing = &existing;
        state.current = existing;
        state.current.occurrenceTimes = {Q("2025-06-02 09:00")};
        CDCreateTask3 page(state);
        EXPECT_TRUE(Child<QCheckBox>(page, "31007")->isChecked());
        EXPECT_EQ(Child<QPlainTextEdit>(page, "21021")->toPlainText(), Q("13800000001\n13800000002"));
        if (c.untick)
            Click(page, "31007");
        if (!c.numbers.isNull())
            Child<QPlainTextEdit>(page, "21021")->setPlainText(c.numbers);
        Finish(page);
        EXPECT_EQ(m_boxes->texts(), c.told);
        EXPECT_EQ(page.result(), c.task.empty() ? kStayedOpen : 1003);
        EXPECT_EQ(Tasks(), c.task);
        EXPECT_EQ(m_main->calls("gxmt").size(), c.calls);
        if (!c.task.empty()) {
            EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT taskID FROM taskInfo"),
                      std::vector<std::string>{"40"});
        }
    }
}

// A reminder modified without setting its schedule again keeps the stored
// occurrences and the rule they came from, and asks about and submits only
// the reminders still ahead: the past ones are over and would be paid.
TEST_F(TaskWizard, KeptScheduleKeepsItsRuleAndRemindsOnlyAhead) {
    ExecSql(
        nullptr, g_pDB,
        "INSERT INTO taskInfo (taskType,name,wndPreMinute,smsPreMinute,smsTipNums,taskID,creatTime,isSingle,"
        "periodType,periodValue1,periodValue2) VALUES (2,'周会','','10','13800000001,13800000002,"
        "13800000003',40,'2025-05-01 08:00:00',0,1,'星期一','1');"
        "INSERT INTO taskDetail (isCompleted,fullTime,taskID) VALUES (1,'2025-05-26 09:00',40),"
        "(1,'2025-06-02 09:00',40),(1,'2025-06-09 09:00',40);");
    TASK_SETTING existing;
    existing.taskType = 2;
    existing.name = Q("周会");
    existing.smsPreMinute = Q("10");
    existing.smsTipNums = Q("13800000001,13800000002,13800000003");
    existing.isSingle = 0;
    existing.periodType = 1;
    existing.periodValue1 = Q("星期一");
    existing.periodValue2 = Q("1");
    existing.taskID = 40;
    existing.occurrenceTimes = {Q("2025-05-26 09:00"), Q("2025-06-02 09:00"), Q("2025-06-09 09:00")};

    // What page 2 hands on when "周期执行" stays checked and the builder is
    // not run: the wizard's own task, without a schedule.
    TaskWizardState state;
    state.clock = [] { return kNow; };
    state.existing = &existing;
    state.current.taskType = 2;
    state.current.name = Q("改名的周会");
    m_boxes->queueAnswer(IDYES);
    CDCreateTask3 page(state);
    Finish(page);
    EXPECT_EQ(page.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("共有6条定时短信.确定发送?")});
    EXPECT_EQ(
        QueryRows(g_pDB, "SELECT taskID,name,isSingle,periodType,periodValue1,periodValue2 FROM taskInfo"),
        std::vector<std::string>{"40|改名的周会|0|1|星期一|1"});
    EXPECT_EQ(QueryRows(g_pDB, "SELECT fullTime FROM taskDetail WHERE taskID=40 ORDER BY rowid"),
              (std::vector<std::string>{"2025-05-26 09:00", "2025-06-02 09:00", "2025-06-09 09:00"}));
    const auto calls = m_main->calls("gxmt");
    ASSERT_EQ(calls.size(), 1u);
    const QStringList times = QString::fromStdString(calls[0].field("stime").value_or("")).split(',');
    EXPECT_EQ(times, (QStringList{"2025-06-02 08:50:00", "2025-06-02 08:50:00", "2025-06-02 08:50:00",
                                  "2025-06-09 08:50:00", "2025-06-09 08:50:00", "2025-06-09 08:50:00"}));
}

// A work reminder saved less than its lead time ahead: the save says the
// reminder's moment has passed and offers it now. Yes sends the SMS reminder
// in the minute of the save and brings the window reminder in the next
// minute; No leaves the page to change it, with nothing written. The task is
// never stored as done before its time.
TEST_F(TaskWizard, AReminderWhoseMomentHasPassedIsOfferedNow) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    const QDateTime saved(QDate(2025, 6, 1), QTime(1, 19, 20));
    const QString late =
        Q("The reminder for the task at 2025-06-01 01:22 was due at 2025-06-01 01:17, which has "
          "already passed.\n\nRemind now? Choose No to go back and change the reminder time.");
    const QString count =
        WithNumbers(QCoreApplication::translate("TaskWizard", "共有%d条定时短信.确定发送?"), {1});
    const struct Case {
        const char* what;
        const char* occurrence;
        bool sms;
        int answer; // to the question about the passed moment
        QStringList told;
        bool written;
        QString smsTime; // of the SMS reminder submitted
    } cases[] = {
        {"window and SMS, remind now",
         "2025-06-01 01:22",
         true,
         IDYES,
         {late, count},
         true,
         Q("2025-06-01 01:19:00")},
        {"window and SMS, go back", "2025-06-01 01:22", true, IDNO, {late}, false, QString()},
        {"window only, remind now", "2025-06-01 01:22", false, IDYES, {late}, true, QString()},
        {"moment still ahead", "2025-06-01 01:30", true, IDYES, {count}, true, Q("2025-06-01 01:25:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM taskInfo; DELETE FROM taskDetail; DELETE FROM sendInfo;");
        m_main->clear();
        m_boxes->clear();
        m_boxes->queueAnswer(c.answer);
        TaskWizardState state;
        state.clock = [saved] { return saved; };
        state.current.taskType = 2;
        state.current.name = Q("Call Anna");
        state.current.occurrenceTimes = {Q(c.occurrence)};
        CDCreateTask3 page(state);
        page.show();
        QTest::mouseClick(Child<QCheckBox>(page, "1006"), Qt::LeftButton);
        if (c.sms) {
            QTest::mouseClick(Child<QCheckBox>(page, "31007"), Qt::LeftButton);
            auto* numbers = Child<QPlainTextEdit>(page, "21021");
            numbers->setFocus();
            QTest::keyClicks(numbers, QStringLiteral("13800000001"));
        }
        EXPECT_EQ(Child<QComboBox>(page, "21040")->currentText(), Q("5 minutes"));
        QTest::mouseClick(Child<QPushButton>(page, "21043"), Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return !page.IsBusy(); }, kCallBound));
        EXPECT_EQ(m_boxes->texts(), c.told);
        EXPECT_EQ(page.result(), c.written ? 1003 : kStayedOpen);
        if (!c.written) {
            EXPECT_TRUE(Tasks().empty());
            EXPECT_TRUE(m_main->calls().empty());
            continue;
        }
        EXPECT_EQ(QueryRows(g_pDB, "SELECT isCompleted FROM taskDetail"), std::vector<std::string>{"0"});
        const auto calls = m_main->calls("gxmt");
        ASSERT_EQ(calls.size(), c.smsTime.isEmpty() ? 0u : 1u);
        if (!c.smsTime.isEmpty())
            EXPECT_EQ(QString::fromStdString(calls[0].field("stime").value_or("")), c.smsTime);
        // The window reminder: due in the minute after the save when its
        // moment had passed, else in its own minute.
        std::vector<TASK_TIP> tips;
        ASSERT_TRUE(LoadTaskTips(g_pDB, saved, tips));
        const QString id = QString::number(tips.empty() ? -1 : tips.front().taskID);
        const QDateTime due = c.smsTime == Q("2025-06-01 01:25:00")
                                  ? QDateTime(QDate(2025, 6, 1), QTime(1, 25))
                                  : QDateTime(QDate(2025, 6, 1), QTime(1, 20));
        EXPECT_EQ(DueTaskTipIds(tips, due), id);
        EXPECT_EQ(DueTaskTipIds(tips, due.addSecs(-60)), QString());
    }
    SetUiLanguage(kLangChinese);
}

// The counter of the message text, its 500-character limit and the empty text.
TEST_F(TaskWizard, MessageTextCounterAndLimit) {
    struct Case {
        const char* what;
        QString typed;
        QString label;
        QStringList told;
        int kept;
    };
    const Case cases[] = {
        {"70 characters",
         QString(70, QChar(0x4E2D)),
         Q("你已输入70个字符,该短信手机将分为1条,总共0条."),
         {},
         70},
        {"71 characters",
         QString(71, QChar(0x4E2D)),
         Q("你已输入71个字符,该短信手机将分为2条,总共0条."),
         {},
         71},
        {"501 characters",
         QString(501, QChar(0x4E2D)),
         Q("你已输入500个字符,该短信手机将分为8条,总共0条."),
         {LoadStr(152)},
         500},
        {"blanks only", Q("   "), Q("你已输入3个字符,该短信手机将分为1条,总共0条."), {LoadStr(151)}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes->clear();
        TaskWizardState state;
        state.current.taskType = 0;
        state.current.name = Q("通知");
        CDCreateTask4 page(state);
        auto* text = Child<QPlainTextEdit>(page, "1049");
        text->setPlainText(c.typed);
        EXPECT_EQ(text->toPlainText().size(), c.kept);
        if (c.typed.size() > CDCreateTask4::kMaxLength) {
            EXPECT_EQ(text->textCursor().position(), c.kept);
        }
        EXPECT_EQ(Child<QLabel>(page, "counter")->text(), c.label);
        if (c.told.contains(LoadStr(152))) {
            EXPECT_EQ(m_boxes->texts(), c.told);
        }
        m_boxes->clear();
        Click(page, "1041");
        EXPECT_EQ(m_boxes->texts(), c.kept == 3 ? c.told : QStringList{});
    }
}

// Recipients come through the number acceptance: invalid lines refused and
// counted, a repeat listed once, names from the contacts.
TEST_F(TaskWizard, RecipientsAreAcceptedOnceWithTheirNames) {
    ExecSql(nullptr, g_pDB,
            "INSERT INTO ContactList (name,mobileNum,isDeleted) VALUES ('删掉的','13800000002',1),"
            "('王五','13800000002',0),('李四','13800000001',0);");
    TaskWizardState state;
    state.current.taskType = 0;
    CDCreateTask5 page(state);
    page.AddTypedNumbers(Q("13800000001\nabc\n12\n13800000002\n 13800000001 \n\n01012345678"));
    EXPECT_EQ(page.RowCount(), 3);
    EXPECT_EQ(page.Counts().added, 3);
    EXPECT_EQ(page.Counts().refused, 2);
    EXPECT_EQ(page.Counts().duplicates, 1);
    const std::vector<TaskRecipient> rows = page.Recipients();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, Q("李四"));
    EXPECT_EQ(rows[1].name, Q("王五"));
    EXPECT_EQ(rows[2].number, Q("01012345678"));
    EXPECT_EQ(rows[2].name, QString());
    EXPECT_EQ(Child<QLabel>(page, "1044")->text(), Q("接收人号码列表,共 3 条记录."));

    // The picker's contacts: outside 13000000000..20000000000 skipped.
    page.ReceivePickedContacts({{Q("13900000009"), Q("赵六"), 5}, {Q("01012345679"), Q("钱七"), 6}});
    EXPECT_EQ(page.RowCount(), 4);

    Click(page, "1048");
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(154)});
    Click(page, "1050");
    EXPECT_EQ(page.RowCount(), 0);
    Click(page, "21043");
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(154), LoadStr(148)}));
    EXPECT_EQ(page.result(), kStayedOpen);
}

// "添加新号码" on the recipients page says how many typed lines were no
// numbers, as the number entry does elsewhere, in the user's language; the
// numbers among them still go in, and blank lines and repeats are no refusals.
TEST_F(TaskWizard, TypedLinesThatAreNoNumbersAreSaid) {
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        int language;
        const char* typed;
        QStringList told;
        int rows;
    } cases[] = {
        {kLangEnglish,
         "13800000001\n12345\nAnna",
         {Q("Lines not added because they are not mobile numbers: 2.")},
         1},
        {kLangChinese, "12345", {Q("有1行不是手机号码，未添加。")}, 0},
        {kLangChinese, "13800000001\n\n13800000001", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(SetUiLanguage(c.language));
        m_boxes->clear();
        On("CDlgAddTelCode", [&c](QDialog& entry) {
            entry.show();
            auto* box = Child<QTextEdit>(entry, "21021");
            QTest::mouseClick(box->viewport(), Qt::LeftButton);
            const QStringList lines = Q(c.typed).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(box, Qt::Key_Return);
                QTest::keyClicks(box, lines[i]);
            }
            Click(entry, "1");
        });
        TaskWizardState state;
        state.current.taskType = 0;
        CDCreateTask5 page(state);
        page.show();
        Click(page, "1045");
        EXPECT_EQ(m_boxes->texts(), c.told);
        EXPECT_EQ(page.RowCount(), c.rows);
    }
}

// A timed message through all its pages: the answer decides what the user
// is told and what the records say; the wizard ends with 1003 once called.
TEST_F(TaskWizard, TimedMessageEndsWithTheOutcomeOfItsOneCall) {
    struct Case {
        const char* what;
        std::optional<LoopbackAnswer> answer; // none: a raw peer closing after the request
        QString told;
        const char* isFail;
        const char* status;
    };
    const Case cases[] = {
        {"accepted", LoopbackAnswer::Text("0"), LoadStr(153), "0", "<null>"},
        {"refused", LoopbackAnswer::Text("-4"), kRefused, "1", "<null>"},
        {"no answer", std::nullopt, kUnknown, "0", "未知"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM taskInfo;");
        m_boxes->clear();
        m_main->clear();
        RawHttpPeer peer;
        peer.setReply({});
        if (c.answer)
            m_main->scriptOnce("gxmt", *c.answer);
        else
            SetServiceUrl(peer.url());
        EXPECT_EQ(RunTimedMessage("13800000001\n13800000002"), 1003);
        EXPECT_EQ(m_boxes->texts(), (QStringList{Q("共有2条定时短信.确定发送?"), c.told}));
        EXPECT_EQ(QueryRows(g_pDB, "SELECT timingTime,isFail FROM sendInfo"),
                  std::vector<std::string>{std::string("2025-06-02 09:00:00|") + c.isFail});
        EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT IFNULL(status,'<null>') FROM sendNums"),
                  std::vector<std::string>{c.status});
        EXPECT_EQ(QueryRows(g_pDB, "SELECT taskType,name,smsContent FROM taskInfo"),
                  std::vector<std::string>{"0|开会通知|明天开会"});
        EXPECT_EQ((c.answer ? m_main->calls("gxmt").size() : peer.requests().size()), 1u);
        SetServiceUrl(std::string());
    }
}

// A transaction that fails: the user is told, the page stays, nothing is
// written or sent; once it can be written, Finish submits once.
TEST_F(TaskWizard, FailedSaveKeepsThePageAndFinishTriesAgain) {
    ExecSql(nullptr, g_pDB,
            "CREATE TRIGGER refuse_detail BEFORE INSERT ON taskDetail BEGIN SELECT RAISE(ABORT, 'refused'); "
            "END;");
    On("CDCreateTask2", Once(kNow.date().addDays(1), QTime(9, 0)));
    On("CDCreateTask4", Text(Q("明天开会")));
    On("CDCreateTask5", [this](QDialog& page) {
        static_cast<CDCreateTask5&>(page).AddTypedNumbers(Q("13800000001"));
        Finish(page);
        EXPECT_EQ(page.result(), kStayedOpen);
        EXPECT_EQ(m_boxes->texts(), (QStringList{Q("共有1条定时短信.确定发送?"), kSaveFailed}));
        EXPECT_TRUE(m_main->calls().empty());
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT (SELECT COUNT(*) FROM taskInfo)+(SELECT COUNT(*) FROM sendInfo)+"
                                     "(SELECT COUNT(*) FROM sendNums)"),
                  0);
        ExecSql(nullptr, g_pDB, "DROP TRIGGER refuse_detail");
        Finish(page);
    });
    auto wizard = Open();
    Name(*wizard, "开会通知", "1038");
    Click(*wizard, "1041");
    EXPECT_EQ(wizard->result(), 1003);
    EXPECT_EQ(m_main->calls("gxmt").size(), 1u);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskDetail WHERE isCompleted=1"), 1);
}

// The commit of many numbers is written on a worker: meanwhile the page
// keeps turning and refuses Cancel, Back, Esc and its close box, and the
// schedule ends up written whole, sent once.
TEST_F(TaskWizard, ALargeCommitRunsOnTheWorkerAndCannotBeLeftHalfWay) {
    constexpr int kNumbers = 3000;
    QString lines;
    for (int i = 0; i < kNumbers; ++i)
        lines += QStringLiteral("139%1\n").arg(i, 8, 10, QLatin1Char('0'));
    m_main->scriptOnce("gxmt", LoopbackAnswer::Text("0"));
    bool busyAfterFinish = false;
    bool stayedThroughLeaving = true;
    int turns = 0;
    On("CDCreateTask2", Once(kNow.date().addDays(1), QTime(9, 0)));
    On("CDCreateTask4", Text(Q("明天开会")));
    On("CDCreateTask5", [&](QDialog& page) {
        auto& recipients = static_cast<CDCreateTask5&>(page);
        recipients.AddTypedNumbers(lines);
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++turns; });
        heartbeat.start(0);
        Click(page, "21043");
        busyAfterFinish = recipients.IsBusy();
        for (const char* id : {"2", "1037"})
            Click(page, id);
        recipients.reject();
        recipients.close();
        stayedThroughLeaving = page.result() == kStayedOpen;
        EXPECT_TRUE(WaitUntil([&] { return !recipients.IsBusy(); }, kCallBound));
    });
    auto wizard = Open();
    Name(*wizard, "开会通知", "1038");
    Click(*wizard, "1041");
    EXPECT_TRUE(busyAfterFinish);
    EXPECT_TRUE(stayedThroughLeaving);
    EXPECT_GT(turns, 0) << "the event loop turned while the commit ran";
    EXPECT_EQ(wizard->result(), 1003);
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("共有3000条定时短信.确定发送?"), LoadStr(153)}));
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(DISTINCT numOrMailAddr) FROM sendNums"), kNumbers);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskInfo"), 1);
    EXPECT_EQ(m_main->calls("gxmt").size(), 1u);
}

// ---- the time of a single occurrence, by mouse and keys ---------------------------

// Page 2 of a timed message, shown on `state` (whose clock says now).
std::unique_ptr<CDCreateTask2> TimePage(TaskWizardState& state) {
    state.current.taskType = 0;
    state.current.name = Q("开会通知");
    auto page = std::make_unique<CDCreateTask2>(state);
    page->show();
    return page;
}

// Clicks the time field's text at character `index` (the cursor lands
// there, nothing selected); -1 clicks nothing.
void ClickTimeAt(QTimeEdit* time, int index) {
    if (index < 0)
        return;
    auto* edit = time->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (int x = 0; x < edit->width(); ++x) {
        const QPoint at(x, edit->height() / 2);
        if (edit->cursorPositionAt(at) == index) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, at);
            ASSERT_FALSE(edit->hasSelectedText());
            return;
        }
    }
    FAIL() << "no point of the time field puts the cursor at " << index;
}

// A time typed into the field is the one Next takes, wherever a click put
// the cursor; the field's text never refuses the digits of a whole time.
TEST_F(TaskWizard, TypedTimeIsTheOneTaken) {
    struct Case {
        const char* what;
        int clickAt; // character clicked in "06:59"; -1: the keys come without a click
        const char* keys;
        QTime taken;
    };
    const Case cases[] = {
        {"digits after a click on the hour", 1, "0706", QTime(7, 6)},
        {"with a colon after a click on the hour", 0, "07:06", QTime(7, 6)},
        {"short sections with a colon", 1, "7:6", QTime(7, 6)},
        {"digits with no click", -1, "1234", QTime(12, 34)},
        {"minutes after a click on the minute", 4, "45", QTime(6, 45)},
        {"a single hour digit, then Next", 1, "9", QTime(9, 59)},
    };
    const QDate tomorrow = kNow.date().addDays(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes->clear();
        TaskWizardState state;
        state.clock = [] { return kNow; };
        auto page = TimePage(state);
        Child<QDateEdit>(*page, "21008")->setDate(tomorrow);
        auto* time = Child<QTimeEdit>(*page, "1009");
        time->setTime(QTime(6, 59));
        ClickTimeAt(time, c.clickAt);
        QTest::keyClicks(time, QString::fromLatin1(c.keys));
        QTest::mouseClick(Child<QPushButton>(*page, "1041"), Qt::LeftButton);
        EXPECT_EQ(m_boxes->texts(), QStringList{});
        EXPECT_EQ(state.current.occurrenceTimes,
                  std::vector<QString>{tomorrow.toString(QStringLiteral("yyyy-MM-dd ")) +
                                       c.taken.toString(QStringLiteral("HH:mm"))});
    }
}

// Up and Down turn the time like a clock: past :59 the hour follows, past
// 23:59 it is 00:00 (the date is its own field and stays).
TEST_F(TaskWizard, TimeStepsTurnOverLikeAClock) {
    struct Case {
        const char* what;
        QTime from;
        int clickAt; // 1 the hour, 4 the minute
        Qt::Key key;
        int presses;
        QTime to;
    };
    const Case cases[] = {
        {"a minute past :59", QTime(6, 59), 4, Qt::Key_Up, 1, QTime(7, 0)},
        {"06:59 to 07:06", QTime(6, 59), 4, Qt::Key_Up, 7, QTime(7, 6)},
        {"a minute before :00", QTime(7, 0), 4, Qt::Key_Down, 1, QTime(6, 59)},
        {"past midnight", QTime(23, 59), 4, Qt::Key_Up, 1, QTime(0, 0)},
        {"before midnight", QTime(0, 0), 4, Qt::Key_Down, 1, QTime(23, 59)},
        {"the hour past 23", QTime(23, 10), 1, Qt::Key_Up, 1, QTime(0, 10)},
        {"the hour before 0", QTime(0, 10), 1, Qt::Key_Down, 1, QTime(23, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskWizardState state;
        state.clock = [] { return kNow; };
        auto page = TimePage(state);
        auto* time = Child<QTimeEdit>(*page, "1009");
        const QDate date = Child<QDateEdit>(*page, "21008")->date();
        time->setTime(c.from);
        ClickTimeAt(time, c.clickAt);
        for (int i = 0; i < c.presses; ++i)
            QTest::keyClick(time, c.key);
        EXPECT_EQ(time->time(), c.to);
        EXPECT_EQ(Child<QDateEdit>(*page, "21008")->date(), date);
    }
}

// The time the page proposes is taken as it stands, also after the user
// spent a while on the page: no refusal and no question.
TEST_F(TaskWizard, ProposedTimeGoesThroughUntouched) {
    struct Case {
        QDateTime opened;
        QString taken;
    };
    const QDate day(2025, 6, 1);
    const Case cases[] = {
        {QDateTime(day, QTime(10, 0, 30)), Q("2025-06-01 10:15")},
        {QDateTime(day, QTime(10, 5, 0)), Q("2025-06-01 10:15")},
        {QDateTime(day, QTime(10, 5, 1)), Q("2025-06-01 10:20")},
        {QDateTime(day, QTime(23, 45, 0)), Q("2025-06-01 23:55")},
        {QDateTime(day, QTime(23, 52, 0)), Q("2025-06-02 00:05")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened.toString(Qt::ISODate).toStdString());
        m_boxes->clear();
        m_opened.clear();
        QDateTime now = c.opened;
        TaskWizardState state;
        state.clock = [&now] { return now; };
        auto page = TimePage(state);
        now = now.addSecs(4 * 60); // a look around the page first
        QTest::mouseClick(Child<QPushButton>(*page, "1041"), Qt::LeftButton);
        EXPECT_EQ(m_boxes->texts(), QStringList{});
        EXPECT_EQ(state.current.occurrenceTimes, std::vector<QString>{c.taken});
        EXPECT_EQ(m_opened, QStringList{QStringLiteral("CDCreateTask4")});
    }
}

// Each page opens where the page before it was, at its size; Back brings
// the page before up where the user left the later one.
TEST_F(TaskWizard, EveryPageOpensWhereThePageBeforeWas) {
    const QRect first(137, 91, 520, 410);
    const QRect moved(201, 150, 540, 420);
    const QRect movedAgain(90, 60, 560, 430);
    std::vector<QRect> opened;
    const auto shown = [&opened](QDialog& page) {
        page.show();
        QCoreApplication::processEvents();
        opened.push_back(page.geometry());
    };
    On("CDCreateTask2", [&](QDialog& page) {
        shown(page);
        page.setGeometry(moved);
        QTest::mouseClick(Child<QPushButton>(page, "1041"), Qt::LeftButton);
        // Back from page 4: page 2 is up again where page 4 was left.
        EXPECT_TRUE(page.isVisible());
        EXPECT_EQ(page.geometry(), movedAgain);
        QTest::mouseClick(Child<QPushButton>(page, "1037"), Qt::LeftButton);
    });
    On("CDCreateTask4", [&](QDialog& page) {
        shown(page);
        page.setGeometry(movedAgain);
        QTest::mouseClick(Child<QPushButton>(page, "1037"), Qt::LeftButton);
    });
    auto wizard = Open();
    wizard->setGeometry(first);
    QCoreApplication::processEvents();
    Name(*wizard, "开会通知", "1038");
    QTest::mouseClick(Child<QPushButton>(*wizard, "1041"), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<QRect>{first, moved}));
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->geometry(), movedAgain);
}

// Every text of the five pages has its English; with Chinese each page
// renders (saved as screenshots when a folder is given).
TEST_F(TaskWizard, PagesInBothLanguages) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    for (const int language : {kLangChinese, kLangEnglish}) {
        ASSERT_TRUE(SetUiLanguage(language));
        TaskWizardState state;
        state.current.taskType = 2;
        std::vector<std::unique_ptr<QDialog>> pages;
        pages.push_back(std::make_unique<CDCreateTask1>());
        pages.push_back(std::make_unique<CDCreateTask2>(state));
        pages.push_back(std::make_unique<CDCreateTask3>(state));
        pages.push_back(std::make_unique<CDCreateTask4>(state));
        pages.push_back(std::make_unique<CDCreateTask5>(state));
        for (size_t i = 0; i < pages.size(); ++i) {
            QDialog& page = *pages[i];
            SCOPED_TRACE(page.metaObject()->className());
            bool anyChinese = false;
            for (const QString& text : ShownTexts(page)) {
                anyChinese = anyChinese || HasChinese(text);
                if (language == kLangEnglish) {
                    EXPECT_FALSE(HasChinese(text)) << text.toStdString();
                }
            }
            if (language == kLangEnglish)
                continue;
            EXPECT_TRUE(anyChinese);
            EXPECT_EQ(page.windowTitle(), Q("向导"));
            page.show();
            QCoreApplication::processEvents();
            const QImage shot = page.grab().toImage();
            EXPECT_FALSE(shot.isNull());
            if (!dir.isEmpty()) {
                EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("task-wizard-%1.png").arg(i + 1))));
            }
        }
    }
}

// The main window's "新建任务" runs the wizard to a timed message and then
// shows the task node.
TEST_F(TaskWizard, MainWindowNewTaskRunsTheWizard) {
    g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
    ini::WriteString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"),
                     QStringLiteral("1"));
    On("CDCreateTask1", [](QDialog& page) {
        auto& first = static_cast<CDCreateTask1&>(page);
        first.SetClock([] { return kNow; });
        Name(first, "开会通知", "1038");
        Click(first, "1041");
    });
    On("CDCreateTask2", Once(kNow.date().addDays(1), QTime(9, 0)));
    On("CDCreateTask4", Text(Q("明天开会")));
    On("CDCreateTask5", Recipients("13800000001"));
    {
        CCorvelaneDlg window(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
        window.show();
        ASSERT_TRUE(
            WaitUntil([&] { return window.commandsReady(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
        // The start selects its first node once: after that the tree follows the commands.
        ASSERT_TRUE(WaitUntil([&] { return window.currentView() != nullptr; }));
        window.OnMenuCommand(MenuCommand::NewTask);
        EXPECT_EQ(QueryRows(g_pDB, "SELECT taskType,name FROM taskInfo"),
                  std::vector<std::string>{"0|开会通知"});
        EXPECT_EQ(m_main->calls("gxmt").size(), 1u);
        auto* tree = window.findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toLongLong(), 1000001000);

        // "任务" runs the same wizard; the task view then lists both tasks.
        On("CDCreateTask1", [](QDialog& page) {
            auto& first = static_cast<CDCreateTask1&>(page);
            first.SetClock([] { return kNow; });
            Name(first, "周会", "1040");
            Click(first, "1041");
        });
        On("CDCreateTask2", Once(kNow.date().addDays(1), QTime(10, 0)));
        On("CDCreateTask3", [](QDialog& page) { Click(page, "21043"); });
        window.OnMenuCommand(MenuCommand::Tasks);
        EXPECT_EQ(QueryRows(g_pDB, "SELECT taskType,name FROM taskInfo ORDER BY taskID"),
                  (std::vector<std::string>{"0|开会通知", "2|周会"}));
        ASSERT_TRUE(WaitUntil([&] { return qobject_cast<CDlgTask*>(window.currentView()) != nullptr; }));
        auto* view = qobject_cast<CDlgTask*>(window.currentView());
        QStringList listed;
        for (const TaskListRow& row : view->tasks())
            listed << row.task.name;
        EXPECT_EQ(listed, (QStringList{Q("开会通知"), Q("周会")}));
    }
    ReopenMessageBoxes();
    ClearQuitRequest();
    g_strAccountIni.clear();
}

} // namespace
