// The batch date messages as a user works them: the fields and columns, the
// period's warnings, the group choice, removing rows, and what the
// personalised SMS receives (a recording stand-in through the modal runner).
#include "contacts/group_chooser.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/batch_date_msg_dialog.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/rich_edit.h"
#include "tests/support/contact_generator.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

// Inserts a non-deleted contact through bound parameters; the group defaults to 1. A failed ASSERT
// here ends only this helper, not the calling test.
void AddContact(qint64 perNO, const char* name, const char* mobile, const char* birthDay, int group = 1) {
    SqlStatement st(
        g_pDB,
        "INSERT INTO ContactList (name,mobileNum,birthDay,groupID,perNO,isDeleted) VALUES (?,?,?,?,?,0)");
    st.bind(1, name).bind(2, mobile).bind(3, birthDay).bind(4, group).bind(5, static_cast<int64_t>(perNO));
    ASSERT_EQ(st.exec(), SQLITE_OK);
}

// What the personalised SMS was handed.
struct Handed {
    // Filled from the per-message dialog inside the modal runner, so tests can inspect it after
    // the dialog has been cancelled.
    QString templ;
    std::vector<PerMsgDateRecord> records;
    std::vector<qint64> ids;
    bool signedFlag = false;
    PerMsgRoad road = PerMsgRoad::Imported;
};

class BatchDateDialog : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Stands in for every modal run and records its class name. From CDlgPerMSG it copies what
        // was handed over, then cancels it. The group chooser is cancelled when m_groups is empty;
        // otherwise the chosen groups become its condition and it returns 1003. Every other dialog
        // is cancelled.
        SetModalRunner([this](QDialog& d) {
            m_modals << QString::fromLatin1(d.metaObject()->className());
            if (auto* per = qobject_cast<CDlgPerMSG*>(&d))
                m_handed = Handed{per->BatchContent(), per->DateRecords(), per->DateContactIds(),
                                  per->Signed(), per->Road()};
            if (auto* chooser = qobject_cast<CDlgChooseGroup*>(&d)) {
                // The batch dialog must open the chooser in query mode.
                EXPECT_TRUE(chooser->m_queryMode);
                if (!m_groups)
                    return int(IDCANCEL);
                chooser->m_groupCondition = GroupCondition(*m_groups);
                return 1003;
            }
            return int(IDCANCEL);
        });
    }
    void TearDown() override {
        // The dialog goes first, then the modal runner and any login rights a test set, and the
        // program folder last.
        m_dialog.reset();
        SetModalRunner({});
        g_pLoginRights.reset();
        ProgramFolderTest::TearDown();
    }

    // The dialog at `now`, its content and period set.
    CDlgBatchDateMSG& Open(const char* now = "2024-12-01 10:00:00") {
        // A new dialog replaces any earlier one. Its clock is frozen at `now`, so past-time checks
        // and the years of listed dates follow that instant, not the real clock.
        m_dialog = std::make_unique<CDlgBatchDateMSG>();
        const QDateTime at = QDateTime::fromString(Q(now), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        m_dialog->SetClock([at] { return at; });
        return *m_dialog;
    }
    void Period(const char* from, const char* to) {
        // 1019 and 1020 are the period's from and to date edits.
        Child<QDateEdit>(*m_dialog, "1019")->setDate(D(from));
        Child<QDateEdit>(*m_dialog, "1020")->setDate(D(to));
    }
    // Clicks "查询" and waits for the query's worker to end.
    void Query(const char* from, const char* to) {
        Period(from, to);
        Click(*m_dialog, "21004");
        // Busy() reports the query worker. The wait is bounded, and fails the test if the worker
        // outlives the limit.
        ASSERT_TRUE(
            WaitUntil([&] { return !m_dialog->Busy(); }, std::chrono::milliseconds(TimeBoundMs(20000))));
    }
    void Content(const QString& text) { Child<MyRichEditCtrl>(*m_dialog, "1017")->setPlainText(text); }
    // The cells of every row as "a|b|c".
    QStringList Rows() {
        QStringList rows;
        CVirtualListCtrl* list = m_dialog->List();
        for (int r = 0; r < list->ItemCount(); ++r)
            rows << QStringList{m_dialog->CellText(r, 0), m_dialog->CellText(r, 1), m_dialog->CellText(r, 2)}
                        .join(QLatin1Char('|'));
        return rows;
    }
    QString Heading(int column) {
        return m_dialog->List()->model()->headerData(column, Qt::Horizontal).toString();
    }

    // Declared before m_dialog, so members are destroyed in reverse order and the recorder
    // outlives the dialog.
    MessageBoxRecorder m_boxes;
    std::unique_ptr<CDlgBatchDateMSG> m_dialog;
    QStringList m_modals;
    std::optional<Handed> m_handed;
    // Empty makes the chooser cancel; set, it holds the group ids the chooser answers with.
    std::optional<QList<qint64>> m_groups;
};

// Adds five contacts. The fifth, 无号, has no mobile number, and the listings leave it out even when
// its 12-22 birthday falls in the period.
void AddFourContacts() {
    AddContact(21, "岁末", "13812345678", "1983-12-25");
    AddContact(22, "一月", "13800000002", "1980-01-05");
    AddContact(23, "元旦", "13800000003", "1990-01-01");
    AddContact(24, "小年", "13800000004", "1991-12-21");
    AddContact(25, "无号", "", "1991-12-22");
}

} // namespace

TEST_F(BatchDateDialog, FieldsColumnsAndTheDateColumnFollowingTheField) {
    // Turning on custom field 34 as 纪念日 makes it the third entry in the field combo.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB, "UPDATE fieldDisplay SET name='纪念日',inUse=1,isVisible=1 WHERE fieldID=34"),
        SQLITE_OK);
    AddFourContacts();
    CDlgBatchDateMSG& d = Open();
    auto* fields = Child<QComboBox>(d, "21040");
    QStringList names;
    for (int i = 0; i < fields->count(); ++i)
        names << fields->itemText(i);
    EXPECT_EQ(names, (QStringList{Q("生日"), Q("特殊日期"), Q("纪念日")}));
    EXPECT_EQ(fields->currentIndex(), 0);
    EXPECT_GT(Child<QComboBox>(d, "41043")->count(), 10);
    // The headings carry leading spaces: 18 before 姓名 and 4 before 手机号码.
    EXPECT_EQ(Heading(0), QString(18, QLatin1Char(' ')) + Q("姓名"));
    EXPECT_EQ(Heading(1), QString(4, QLatin1Char(' ')) + Q("手机号码"));
    EXPECT_EQ(Heading(2), Q("生日"));

    Query("2024-12-20", "2025-01-10");
    EXPECT_EQ(Rows().size(), 4);
    // Choosing 纪念日, which no contact has, renames the date column and empties both the shown list
    // and Listed(). The column count stays three.
    fields->setCurrentIndex(2);
    EXPECT_EQ(Heading(2), Q("纪念日"));
    EXPECT_EQ(d.List()->ColumnCount(), 3);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(d.Listed().empty());

    // The insert-field combo puts the field's marker where the caret is.
    auto* insert = Child<QComboBox>(d, "41043");
    Content(Q("您好，"));
    auto* content = Child<MyRichEditCtrl>(d, "1017");
    content->moveCursor(QTextCursor::End);
    const int at = insert->findText(Q("姓名"));
    ASSERT_GE(at, 0);
    // Emitted directly as a user's pick. With the caret at the end, the marker is appended after
    // the greeting.
    emit insert->activated(at);
    EXPECT_EQ(content->toPlainText(), Q("您好，<%姓名%>"));

    // At most 500 characters.
    content->clear();
    // The 600 characters set here are cut to 500.
    content->setPlainText(QString(600, QLatin1Char('x')));
    EXPECT_EQ(content->toPlainText().size(), 500);
}

// Headings longer in English than the widths chosen for the Chinese ones
// ("Mobile number") are shown whole.
TEST_F(BatchDateDialog, HeadingsAreShownWholeInEitherLanguage) {
    // The destructor puts Chinese back even when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    for (int language : {kLangChinese, kLangEnglish}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(SetUiLanguage(language));
        CDlgBatchDateMSG& d = Open();
        d.show();
        QHeaderView* header = d.List()->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    }
}

TEST_F(BatchDateDialog, PeriodWarningsListingAndMaskedNumbers) {
    AddFourContacts();
    CDlgBatchDateMSG& d = Open();
    // The first period starts on 2024-11-30, the day before the frozen clock. The second ends
    // before it starts. Each gives one warning, in that order, and neither lists rows.
    Query("2024-11-30", "2024-12-31");
    Query("2024-12-05", "2024-12-04");
    EXPECT_EQ(m_boxes.texts(), (QStringList{LoadStr(173), LoadStr(174)}));
    EXPECT_TRUE(Rows().isEmpty());

    m_boxes.clear();
    Query("2024-12-20", "2025-01-10");
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    // Rows are ordered by the next occurrence, with the birth year replaced by the occurrence's
    // year. For example, 1980-01-05 shows as 2025-01-05 because the period runs into 2025.
    EXPECT_EQ(Rows(), (QStringList{Q("小年|13800000004|2024-12-21"), Q("岁末|13812345678|2024-12-25"),
                                   Q("元旦|13800000003|2025-01-01"), Q("一月|13800000002|2025-01-05")}));

    // An operator without the masking right sees masked numbers; the hand-over
    // keeps the real ones.
    QStringList rights(21, QStringLiteral("1"));
    rights[0] = QStringLiteral("OP");
    g_pLoginRights = std::make_unique<QStringList>(rights);
    EXPECT_EQ(Rows().at(1), Q("岁末|138****5678|2024-12-25"));
    Content(Q("生日快乐"));
    // 1005 generates and hands over; the second record (岁末) keeps its full number.
    Click(d, "1005");
    ASSERT_TRUE(m_handed);
    EXPECT_EQ(m_handed->records.at(1).number, Q("13812345678"));
}

TEST_F(BatchDateDialog, ChosenGroupsNarrowTheQueryAndAContactInTwoIsListedOnce) {
    const GeneratedContacts g = GenerateDatedContacts(30, 2, 3);
    AddContact(500, "外组", "13800000500", "1980-06-01", 4);
    CDlgBatchDateMSG& d = Open("2030-01-01 08:00:00");

    // With groups 2 and 3 chosen, the filter becomes an SQL fragment ORing the group ids. Contact
    // 500 in group 4 must fall outside it, and g.firstPerNo must be listed once.
    m_groups = QList<qint64>{2, 3};
    Click(d, "1003");
    EXPECT_EQ(d.GroupFilter(), Q(" AND (groupID=2 OR groupID=3)"));
    Query("2030-01-01", "2030-12-31");
    std::vector<qint64> ids;
    for (size_t i = 0; i < d.Listed().size(); ++i)
        ids.push_back(d.Listed().PerNO(i));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), g.firstPerNo), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 500), 0);
    // Rows 10 and 21 have no birthday.
    EXPECT_EQ(ids.size(), 28u);

    // A chooser left without a choice leaves no group condition.
    m_groups.reset();
    Click(d, "1003");
    EXPECT_TRUE(d.GroupFilter().isEmpty());
    // Without a filter, contact 500 in group 4 is the only row on its 06-01 birthday.
    Query("2030-06-01", "2030-06-01");
    EXPECT_EQ(Rows(), QStringList{Q("外组|13800000500|2030-06-01")});
    EXPECT_EQ(m_modals, (QStringList{Q("CDlgChooseGroup"), Q("CDlgChooseGroup")}));
}

TEST_F(BatchDateDialog, RemovedRowsKeepTheirIdsAndTheHandOverGetsEverything) {
    AddFourContacts();
    AddContact(26, "闰日", "13800000006", "1984-02-29");
    CDlgBatchDateMSG& d = Open("2025-02-01 08:00:00");
    Query("2025-02-01", "2025-12-31");
    ASSERT_EQ(Rows(), (QStringList{Q("闰日|13800000006|2025-02-28"), Q("小年|13800000004|2025-12-21"),
                                   Q("岁末|13812345678|2025-12-25")}));

    // The context menu: removing needs a row under the cursor.
    EXPECT_FALSE(Child<QAction>(*d.CreateContextMenu(-1), "10001")->isEnabled());
    EXPECT_TRUE(Child<QAction>(*d.CreateContextMenu(-1), "10002")->isEnabled());
    EXPECT_TRUE(Child<QAction>(*d.CreateContextMenu(1), "10001")->isEnabled());

    // Removing the middle row (小年, 24) leaves 26 and 21 in their listed order.
    d.List()->selectRow(1);
    d.OnRemoveFromList();
    ASSERT_EQ(d.Listed().size(), 2u);
    EXPECT_EQ(d.Listed()[0].perNO, 26);
    EXPECT_EQ(d.Listed()[1].perNO, 21);

    // The surrounding spaces are trimmed on hand-over. 31016 is days early, 1009 the send time,
    // and the 1010 check becomes signedFlag.
    Content(Q("  <%姓名%>，生日快乐  "));
    Child<QSpinBox>(d, "31016")->setValue(3);
    Child<QTimeEdit>(d, "1009")->setTime(QTime(9, 30));
    Child<QCheckBox>(d, "1010")->setChecked(true);
    Click(d, "1005");
    ASSERT_TRUE(m_handed);
    EXPECT_EQ(m_handed->road, PerMsgRoad::BatchDate);
    EXPECT_EQ(m_handed->templ, Q("<%姓名%>，生日快乐"));
    EXPECT_TRUE(m_handed->signedFlag);
    ASSERT_EQ(m_handed->records.size(), 2u);
    // 29 February falls on the 28th in 2025, less 3 days.
    EXPECT_EQ(m_handed->records[0].name, Q("闰日"));
    EXPECT_EQ(m_handed->records[0].number, Q("13800000006"));
    // 2025-02-28 less 3 days is 02-25, sent at 09:30; 岁末's 2025-12-25 gives 12-22.
    EXPECT_EQ(m_handed->records[0].sendTime, Q("2025-02-25 09:30:00"));
    EXPECT_EQ(m_handed->records[1].name, Q("岁末"));
    EXPECT_EQ(m_handed->records[1].sendTime, Q("2025-12-22 09:30:00"));
    EXPECT_EQ(m_handed->ids, (std::vector<qint64>{26, 21}));
    EXPECT_EQ(m_modals, QStringList{Q("CDlgPerMSG")});
}

TEST_F(BatchDateDialog, GenerationRefusesAndAsks) {
    AddFourContacts();
    CDlgBatchDateMSG& d = Open("2024-12-21 10:00:00");
    // Neither click hands anything over. The first, with empty content, and the second, with
    // content but nothing queried, each give their own message, in that order.
    Click(d, "1005");
    Content(Q("生日快乐"));
    Click(d, "1005");
    EXPECT_EQ(m_boxes.texts(), (QStringList{LoadStr(151), LoadStr(148)}));

    // Days 0 and a time already past on today's occasion.
    Query("2024-12-21", "2024-12-25");
    m_boxes.clear();
    Child<QTimeEdit>(d, "1009")->setTime(QTime(9, 0));
    Click(d, "1005");
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(171)});
    EXPECT_FALSE(m_handed);

    // Four days early: the first time is past, so the user is asked; No
    // hands nothing over, Yes sends the early ones at once.
    Query("2024-12-22", "2024-12-31");
    Child<QSpinBox>(d, "31016")->setValue(4);
    m_boxes.clear();
    // The recorder gives the next question this answer.
    m_boxes.queueAnswer(IDNO);
    Click(d, "1005");
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(172)});
    EXPECT_FALSE(m_handed);
    m_boxes.queueAnswer(IDYES);
    Click(d, "1005");
    ASSERT_TRUE(m_handed);
    ASSERT_EQ(m_handed->records.size(), 1u);
    // After Yes, the past time is replaced by the clock's now.
    EXPECT_EQ(m_handed->records[0].sendTime, Q("2024-12-21 10:00:00"));
}

TEST_F(BatchDateDialog, SpeaksEnglish) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    CDlgBatchDateMSG& d = Open();
    // The field names are the user's own.
    Child<QComboBox>(d, "21040")->clear();
    Child<QComboBox>(d, "41043")->clear();
    for (const QString& text : ShownTexts(d))
        EXPECT_FALSE(HasChinese(text)) << text.toStdString();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Batch date message"));
    // With the table gone, the query fails, and the failure must be reported in English.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TABLE ContactList"), SQLITE_OK);
    Query("2024-12-20", "2025-01-10");
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("The contacts' dates could not be queried.")});
}

// A year of many contacts is queried on the dialog's worker: the window keeps
// answering (a 10 ms heartbeat turns) with the query's controls off and the
// bar shown, and then lists exactly the rows, in the order, that the query
// gives on the window's own connection.
TEST_F(BatchDateDialog, AYearsQueryRunsWhileTheWindowAnswers) {
    GenerateDatedContacts(50000, 1);
    CDlgBatchDateMSG& d = Open("2025-01-01 08:00:00");
    d.show();
    std::vector<FIELDVALUE> expected;
    // The expected rows come from the same period, with an empty group filter, queried
    // synchronously on the window's connection.
    ASSERT_TRUE(FindBatchDates(g_pDB, Q("生日"), D("2025-01-01"), D("2025-12-31"), QString(), expected));
    ASSERT_GT(expected.size(), 40000u);

    int beats = 0;
    bool controlsOff = true;
    QTimer heartbeat;
    // Beats count only while busy. controlsOff stays true only if every listed control is disabled
    // and the progress bar is visible on every busy beat.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (!d.Busy())
            return;
        ++beats;
        for (const char* id : {"21004", "1003", "1005", "21040", "1019", "1020"})
            controlsOff = controlsOff && !Child<QWidget>(d, id)->isEnabled();
        controlsOff = controlsOff && d.findChild<QProgressBar*>(QStringLiteral("progress"))->isVisible();
    });
    heartbeat.start(10);
    Period("2025-01-01", "2025-12-31");
    Click(d, "21004");
    // Still busy right after the click means the click returned while the worker runs.
    EXPECT_TRUE(d.Busy()) << "the query ran on the window's thread";
    ASSERT_TRUE(WaitUntil([&] { return !d.Busy(); }, std::chrono::milliseconds(TimeBoundMs(30000))));
    heartbeat.stop();
    EXPECT_GE(beats, 2) << "the window did not answer while the query ran";
    EXPECT_TRUE(controlsOff);
    EXPECT_TRUE(Child<QWidget>(d, "21004")->isEnabled());
    EXPECT_FALSE(d.findChild<QProgressBar*>(QStringLiteral("progress"))->isVisible());
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    ASSERT_EQ(d.Listed().size(), expected.size());
    ASSERT_EQ(d.List()->ItemCount(), static_cast<int>(expected.size()));
    // ASSERT stops at the first mismatch rather than reporting thousands of them.
    for (size_t i = 0; i < expected.size(); ++i) {
        const FIELDVALUE row = d.Listed()[i];
        ASSERT_EQ(row.perNO, expected[i].perNO) << i;
        ASSERT_EQ(row.name, expected[i].name) << i;
        ASSERT_EQ(row.number, expected[i].number) << i;
        ASSERT_EQ(row.date, expected[i].date) << i;
    }
}

// "取消" and a close while the query runs stop it: the worker is joined, the
// list stays empty, no message comes, nothing arrives afterwards, and the
// dialog queries again as before.
TEST_F(BatchDateDialog, CancelAndCloseStopTheQuery) {
    GenerateDatedContacts(50000, 1);
    CDlgBatchDateMSG& d = Open("2025-01-01 08:00:00");
    d.show();
    auto* cancel = d.findChild<QPushButton*>(QStringLiteral("cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());

    Period("2025-01-01", "2025-12-31");
    Click(d, "21004");
    ASSERT_TRUE(d.Busy());
    ASSERT_TRUE(cancel->isVisible());
    // A real mouse click, which only reaches the button while it is visible and enabled.
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !d.Busy(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(d.List()->ItemCount(), 0);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    EXPECT_TRUE(Child<QWidget>(d, "21004")->isEnabled());
    EXPECT_FALSE(cancel->isVisible());

    Query("2025-06-01", "2025-06-30");
    const int june = d.List()->ItemCount();
    // Over a thousand June rows show that the dialog queries normally after a cancel.
    EXPECT_GT(june, 1000);

    Period("2025-01-01", "2025-12-31");
    Click(d, "21004");
    ASSERT_TRUE(d.Busy());
    // reject() must stop and join the worker before returning, which is why Busy() is checked at
    // once.
    d.reject();
    EXPECT_FALSE(d.Busy()) << "the close left the query running";
    EXPECT_FALSE(d.isVisible());
    // The predicate is never true, so this waits the full 200 ms. Any late result event is
    // delivered in that time, and the list must still be empty.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(d.List()->ItemCount(), 0);
    EXPECT_TRUE(d.Listed().empty());
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    // Only read: the contacts are all there.
    SqlStatement count(g_pDB, "SELECT COUNT(*) FROM ContactList");
    ASSERT_EQ(count.step(), SQLITE_ROW);
    EXPECT_EQ(count.int64(0), 50000);
}

// A separate fixture name with the same setup, so the screenshot test can be selected or skipped
// by name.
class BatchDateScreenshots : public BatchDateDialog {};

// The dialog with a listed period, Chinese rendered; saved when a folder is given.
TEST_F(BatchDateScreenshots, ListedPeriod) {
    GenerateDatedContacts(400, 1);
    // With the variable empty, the shots are still taken and checked but not saved.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgBatchDateMSG& d = Open("2024-12-01 10:00:00");
        Content(Q("<%姓名%>，祝您生日快乐！"));
        Child<QTimeEdit>(d, "1009")->setTime(QTime(9, 0));
        Query("2024-12-20", "2025-01-10");
        EXPECT_GT(d.List()->ItemCount(), 0);
        d.resize(900, 520);
        d.show();
        // Events are processed so the shown window is laid out and painted before grab().
        QCoreApplication::processEvents();
        const QImage shot = d.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        if (!dir.isEmpty())
            ASSERT_TRUE(shot.save(path("batch-date-messages.png")));
    });
}
