// The address-list picker driven as a user would: conditions, ranges,
// ticks, the hand-back to its opener, delete, export and initials.
#include "contacts/address_list.h"
#include "contacts/pinyin_initials.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"
#include "tests/support/xlsx_reader.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The opener's side of OK: records what it was handed.
struct ReceiverStandIn : PickedContactsReceiver {
    // One entry per contact handed back, in the order handed, e.g. "13800000001|张三|1".
    std::vector<std::string> picked; // number|name|perNO
    int calls = 0;
    // Counts handovers separately from contacts, so a test can tell one call with several contacts
    // from several calls.
    void ReceivePickedContacts(const std::vector<PickedContact>& contacts) override {
        ++calls;
        for (const PickedContact& c : contacts)
            picked.push_back((c.number + "|" + c.name + "|" + QString::number(c.perNO)).toStdString());
    }
};

class AddressListDialog : public ContactsFixtureTest {
protected:
    void SetUp() override {
        ContactsFixtureTest::SetUp();
        // The single "AD" element grants delete and export, as the delete and export tests show.
        // Those tests replace it to take single rights away.
        g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
        m_dialog = std::make_unique<CDlgAddressList>();
    }
    // The dialog goes first, then the global hooks: the modal runner, the next file name and the
    // rights. A later test then starts without them.
    void TearDown() override {
        m_dialog.reset();
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        g_pLoginRights.reset();
        ContactsFixtureTest::TearDown();
    }

    CDlgAddressList& Dialog() { return *m_dialog; }
    // A query with a condition or a sort is read on the worker: what the
    // window shows is looked at once it is in.
    void Settle() {
        // Waits with WaitUntil's default bound. Called before every read of the list, so a query
        // still running on the worker is never read half done.
        ASSERT_TRUE(WaitUntil([&] { return !m_dialog->Querying(); }));
    }
    QString Label(AddressListControl id) {
        Settle();
        return Child<QLabel>(*m_dialog, id)->text();
    }
    int Rows() {
        Settle();
        return m_dialog->List()->ItemCount();
    }
    // Column `column` of every listed row.
    QStringList Column(int column) {
        // The row count is taken once, after Settle, so the loop reads one finished list.
        QStringList texts;
        for (int row = 0, n = Rows(); row < n; ++row)
            texts << m_dialog->CellText(row, column);
        return texts;
    }
    // Finds each group's tree item by its data and ticks it. Group 0 is the root, as
    // RootWithGroupsListsAllContacts uses. A missing group fails the ASSERT, which leaves only
    // this helper. Ticks take effect only after Reload().
    void TickGroups(std::initializer_list<qint64> groups) {
        auto* tree = Child<QTreeWidget>(*m_dialog, AddressListControl::GroupTree);
        for (qint64 group : groups) {
            QTreeWidgetItem* item = FindTreeItemByData(tree, nullptr, group);
            ASSERT_NE(item, nullptr) << group;
            item->setCheckState(0, Qt::Checked);
        }
    }
    // The query field "序号" with the range typed, then "查询".
    void QueryRange(const QString& start, const QString& end) {
        // Index 0 of the field box is "序号". An empty end means up to the last row.
        Child<QComboBox>(*m_dialog, AddressListControl::QueryField)->setCurrentIndex(0);
        Child<QLineEdit>(*m_dialog, AddressListControl::Content)->setText(start);
        Child<QLineEdit>(*m_dialog, AddressListControl::RangeEnd)->setText(end);
        Click(*m_dialog, AddressListControl::Query);
    }
    void TickRow(int row) {
        Settle();
        // Column 0 holds the tick box of each row.
        m_dialog->SetCellChecked(row, 0, true);
    }

    // A direct member, so boxes are recorded from the fixture's construction to its destruction,
    // across SetUp and TearDown.
    MessageBoxRecorder m_boxes;
    std::unique_ptr<CDlgAddressList> m_dialog;
};

// Name column: list column 3 (the first visible field is the name).
constexpr int kNameColumn = 3;

TEST_F(AddressListDialog, OpensOnAllContactsWithTheFieldColumns) {
    Dialog().OnInitDialog();
    // The fixture holds ten contact rows. Column 1 numbers the rows from 1, column 2 shows "A",
    // and the name column follows.
    EXPECT_EQ(Rows(), 10);
    EXPECT_EQ(Label(AddressListControl::Total), "10");
    EXPECT_EQ(Label(AddressListControl::Ticked), "0");
    EXPECT_EQ(Dialog().CellText(0, 1), "1");
    EXPECT_EQ(Dialog().CellText(0, 2), "A");
    EXPECT_EQ(Dialog().CellText(0, kNameColumn), "张三");
    EXPECT_EQ(Child<QComboBox>(Dialog(), AddressListControl::Condition)->currentText(), "包含");
    // Nobody has initials yet.
    EXPECT_TRUE(Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled());
}

// Column 1 numbers the listed rows from 1, so a range counts positions in the current list. In
// group 4, "2" to "3" gives 甲 and 乙, while unfiltered the same names sit at 6 and 7. An empty end
// runs to the last row, and an end below the start lists nothing. A start of 0 or a non-number is
// refused with a box.
TEST_F(AddressListDialog, RowRangeMatrix) {
    Dialog().OnInitDialog();
    struct Case {
        std::initializer_list<qint64> groups;
        const char* start;
        const char* end;
        QStringList numbers; // column 1 of the listed rows
        QStringList names;
        bool refused = false;
    };
    const Case cases[] = {
        {{}, "5", "9", {"5", "6", "7", "8", "9"}, {"李四", "甲", "乙", "丙", "丁"}},
        {{}, "9", "", {"9", "10"}, {"丁", "戊"}},
        {{}, "9", "5", {}, {}},
        {{4}, "2", "3", {"2", "3"}, {"甲", "乙"}},
        {{4}, "5", "", {"5", "6"}, {"丁", "戊"}},
        {{}, "0", "3", {}, {}, true},
        {{}, "x", "", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "-" + c.end);
        // A fresh dialog for each case, so ticks, groups and the previous range do not carry over.
        m_dialog = std::make_unique<CDlgAddressList>();
        Dialog().OnInitDialog();
        TickGroups(c.groups);
        Dialog().Reload();
        // The recorder is cleared after Reload, so only the range query's box is checked.
        m_boxes.clear();
        QueryRange(QString::fromUtf8(c.start), QString::fromUtf8(c.end));
        if (c.refused) {
            EXPECT_EQ(m_boxes.texts(), QStringList{"序号起始值必须为大于0的整数"});
            continue;
        }
        EXPECT_TRUE(m_boxes.texts().isEmpty());
        EXPECT_EQ(Column(1), c.numbers);
        EXPECT_EQ(Column(kNameColumn), c.names);
        EXPECT_EQ(Label(AddressListControl::Total), QString::number(c.numbers.size()));
    }
}

TEST_F(AddressListDialog, RootWithGroupsListsAllContacts) {
    Dialog().OnInitDialog();
    TickGroups({3});
    Dialog().Reload();
    EXPECT_EQ(Column(kNameColumn), QStringList{"李四"});
    // Ticking the root lists all ten rows again, even with group 3 still ticked.
    TickGroups({0});
    Dialog().Reload();
    EXPECT_EQ(Rows(), 10);
}

TEST_F(AddressListDialog, OkHandsBackTickedRowsWithNumbersInListOrder) {
    // 甲 and 戊 get a fax number made from their perNO, e.g. "F5", and 丙 loses the mobile number.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "UPDATE ContactList SET conFax='F'||perNO WHERE name IN ('甲','戊');"
                      "UPDATE ContactList SET mobileNum='' WHERE name='丙'"),
              SQLITE_OK);
    struct Case {
        bool fax;
        std::vector<std::string> picked;
    };
    // Rows 9, 7, 5 and 0 are ticked, but the handover comes in list order and only for rows with
    // the needed number. For SMS, 丙 is dropped; for fax, only 甲 and 戊 remain.
    const Case cases[] = {
        {false, {"13800000001|张三|1", "13900000001|甲|5", "13900000005|戊|9"}},
        {true, {"F5|甲|5", "F9|戊|9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fax);
        m_dialog = std::make_unique<CDlgAddressList>();
        ReceiverStandIn receiver;
        // The mode and receiver are set before OnInitDialog, which reads them.
        Dialog().m_forFax = c.fax;
        Dialog().m_forSms = !c.fax;
        Dialog().m_receiver = &receiver;
        Dialog().OnInitDialog();
        for (int row : {9, 7, 5, 0}) // 戊, 丙 (no mobile), 甲, 张三
            TickRow(row);
        // The label counts all four ticks, including the row that will be skipped.
        EXPECT_EQ(Label(AddressListControl::Ticked), "4");
        Click(Dialog(), AddressListControl::Ok);
        // The rows are read on the worker; the window hands them over after.
        ASSERT_TRUE(WaitUntil([&] { return receiver.calls > 0; }));
        EXPECT_EQ(Dialog().result(), 1003);
        EXPECT_EQ(receiver.calls, 1);
        EXPECT_EQ(receiver.picked, c.picked);
    }
}

TEST_F(AddressListDialog, AStopOrACloseWhileOkReadsTheTicksHandsNothingOver) {
    // OK with every row ticked starts the reading job on the worker. Closing ends it at once with
    // result 2. The stop button ends it through jobFinished and keeps the ticks. In neither case
    // may the opener receive anything, even after queued events run.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close);
        m_dialog = std::make_unique<CDlgAddressList>();
        ReceiverStandIn receiver;
        Dialog().m_forSms = true;
        Dialog().m_receiver = &receiver;
        Dialog().OnInitDialog();
        Dialog().OnSelectAll();
        bool finished = false;
        QObject::connect(&Dialog(), &CDlgAddressList::jobFinished, [&] { finished = true; });
        Click(Dialog(), AddressListControl::Ok);
        EXPECT_TRUE(Dialog().Busy());
        EXPECT_FALSE(Child<QPushButton>(Dialog(), AddressListControl::Ok)->isEnabled())
            << "no second OK meanwhile";
        if (close) {
            Dialog().reject();
            EXPECT_FALSE(Dialog().Busy());
            EXPECT_EQ(Dialog().result(), 2);
        } else {
            Click(Dialog(), "stopJob");
            ASSERT_TRUE(WaitUntil([&] { return finished; }));
            EXPECT_NE(Dialog().result(), 1003);
            EXPECT_EQ(Dialog().TickedCount(), 10) << "the ticks stay for another try";
        }
        // Lets any queued handover arrive before checking that none did.
        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.calls, 0);
    }
}

TEST_F(AddressListDialog, ANewQueryClearsTheTicks) {
    Dialog().OnInitDialog();
    TickRow(1);
    Dialog().OnSelectAll();
    EXPECT_EQ(Label(AddressListControl::Ticked), "10");
    // A new query must clear every tick, both the labelled count and the stored selection.
    Click(Dialog(), AddressListControl::Query);
    EXPECT_EQ(Label(AddressListControl::Ticked), "0");
    EXPECT_TRUE(Dialog().Selection().IsEmpty());
    EXPECT_FALSE(*Dialog().CellChecked(1, 0));
}

TEST_F(AddressListDialog, DeleteNeedsRightTwoAndRemovesExactlyTheTickedRows) {
    // Twenty-one elements all "1", but element 2 is "0", so right 2 is withheld. Row 1 is 张三's row
    // in group 2.
    QStringList withoutDelete(21, QStringLiteral("1"));
    withoutDelete[0] = QStringLiteral("OP");
    withoutDelete[2] = QStringLiteral("0");
    g_pLoginRights = std::make_unique<QStringList>(withoutDelete);
    Dialog().OnInitDialog();
    TickRow(1); // 张三 in group 2: the same perNO as row 0
    Click(Dialog(), AddressListControl::Delete);
    EXPECT_EQ(m_boxes.texts(), QStringList{"您没有相应权限进行此操作."});
    // The refused delete must leave the ticked row in place.
    EXPECT_NE(FixtureRowid("13800000001", 2), 0);

    g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
    m_boxes.clear();
    // Answers the confirmation box with yes. Its text carries the ticked count, 1.
    m_boxes.queueAnswer(IDYES);
    Click(Dialog(), AddressListControl::Delete);
    EXPECT_EQ(m_boxes.texts(), QStringList{"1条记录已选中,确定删除?"});
    // Only the ticked row goes. 张三's group-1 row has the same perNO and stays.
    EXPECT_EQ(FixtureRowid("13800000001", 2), 0);
    EXPECT_NE(FixtureRowid("13800000001", 1), 0);
    EXPECT_EQ(Rows(), 9);
    EXPECT_EQ(Label(AddressListControl::Ticked), "0");

    m_boxes.clear();
    // The successful delete cleared the ticks, so a third delete is refused for having no row
    // ticked.
    Click(Dialog(), AddressListControl::Delete);
    EXPECT_EQ(m_boxes.texts(), QStringList{"请至少选择一条记录进行此项操作"});
}

TEST_F(AddressListDialog, AdvancedConditionSurvivesReloadsAndThePressedLetterGreys) {
    // Child dialogs run through this runner instead of their own loop. The advanced query hands
    // back " AND groupID=4" and ends with 1003.
    SetModalRunner([](QDialog& dialog) {
        if (auto* query = qobject_cast<CDlgSeniorQuery*>(&dialog))
            emit query->ConditionChosen(QStringLiteral(" AND groupID=4"));
        return 1003;
    });
    Dialog().OnInitDialog();
    Click(Dialog(), AddressListControl::AdvancedQuery);
    // The condition keeps group 4's six rows.
    EXPECT_EQ(Rows(), 6);
    // The typed content is ignored from now on; group ticks and letters still count.
    Child<QLineEdit>(Dialog(), AddressListControl::Content)->setText(QStringLiteral("甲"));
    Click(Dialog(), AddressListControl::Query);
    EXPECT_EQ(Rows(), 6);

    m_boxes.queueAnswer(IDYES); // generate the missing initials first
    // Letter buttons are named 9965 plus the letter's offset from 'A', so 'Y' gives "9989".
    const int y = 9965 + ('Y' - 'A');
    Click(Dialog(), std::to_string(y).c_str());
    ASSERT_TRUE(WaitUntil([&] { return !Dialog().Busy(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    // Initials were missing, so the letter first asks to generate them. After yes, only 乙 of group
    // 4 matches Y.
    EXPECT_EQ(m_boxes.texts(), QStringList{"有联系人没有生成首字母,可能查询不全.是否现在生成?"});
    EXPECT_EQ(Column(kNameColumn), QStringList{"乙"});
    EXPECT_FALSE(Child<QPushButton>(Dialog(), std::to_string(y).c_str())->isEnabled());
    // Once every row has initials, the generate button stays off, and the pressed letter is
    // greyed.
    EXPECT_FALSE(Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled());

    const int l = 9965 + ('L' - 'A');
    m_boxes.clear();
    // Initials now exist, so no box. L replaces Y: Y turns back on and L greys.
    Click(Dialog(), std::to_string(l).c_str());
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    EXPECT_EQ(Column(kNameColumn), QStringList{"李四"}); // only 李四's row in group 4
    EXPECT_TRUE(Child<QPushButton>(Dialog(), std::to_string(y).c_str())->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(Dialog(), std::to_string(l).c_str())->isEnabled());

    // Ticking the root after the advanced condition still lists its six rows, so the condition
    // survives Reload.
    TickGroups({0});
    Dialog().Reload();
    EXPECT_EQ(Rows(), 6);
}

TEST_F(AddressListDialog, HeaderClicksSortFieldColumnsOnly) {
    Dialog().OnInitDialog();
    const QStringList initial = Column(kNameColumn);
    // Clicks on columns 0 and 1 are handled (true) but must leave the order as it was.
    EXPECT_TRUE(Dialog().HeaderClicked(0));
    EXPECT_TRUE(Dialog().HeaderClicked(1));
    EXPECT_EQ(Column(kNameColumn), initial);
    Dialog().HeaderClicked(kNameColumn);
    const QStringList ascending = Column(kNameColumn);
    // The name column sorts ascending first, a second click reverses it, and a third gives
    // ascending again.
    EXPECT_EQ(ascending.front(), "丙"); // pinyin order: bing, ding, jia, li, ...
    Dialog().HeaderClicked(kNameColumn);
    QStringList descending = Column(kNameColumn);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
    Dialog().HeaderClicked(kNameColumn);
    EXPECT_EQ(Column(kNameColumn), ascending);
}

TEST_F(AddressListDialog, ExportNeedsRightFour) {
    Dialog().OnInitDialog();
    // The chosen name ends in ".xls", and the file is written as ".xlsx", hence the added "x".
    const QString path = m_folder->file("picked.xls");
    SetNextFileName(path);
    Dialog().OnMenuCommand(AddressListCommand::Export, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Dialog().Busy(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(m_boxes.texts(), QStringList{"导出联系人成功"});
    EXPECT_TRUE(QFile::exists(path + "x"));

    // Element 4 is "0", so right 4 is withheld. The export is then refused before any file is
    // written.
    QStringList withoutExport(21, QStringLiteral("1"));
    withoutExport[0] = QStringLiteral("OP");
    withoutExport[4] = QStringLiteral("0");
    g_pLoginRights = std::make_unique<QStringList>(withoutExport);
    m_boxes.clear();
    SetNextFileName(m_folder->file("second.xlsx"));
    Dialog().OnMenuCommand(AddressListCommand::Export, 0);
    EXPECT_EQ(m_boxes.texts(), QStringList{"您没有相应权限进行此操作."});
    EXPECT_FALSE(QFile::exists(m_folder->file("second.xlsx")));
    SetNextFileName(std::nullopt);
}

TEST_F(AddressListDialog, MenuRangesIncludeTheClickedRow) {
    struct Case {
        const char* what;
        std::vector<int> before; // ticked rows first
        AddressListCommand command;
        int row;
        std::vector<int> ticked;
    };
    // The clicked row bounds the four above and below items and is itself included: TickAbove on 2
    // ticks 0 to 2. TickBetween ignores the clicked row and fills from the first to the last
    // ticked row, e.g. 2 and 6 give 2 to 6.
    const Case cases[] = {
        {"above", {}, AddressListCommand::TickAbove, 2, {0, 1, 2}},
        {"below", {}, AddressListCommand::TickBelow, 7, {7, 8, 9}},
        {"untick above", {0, 1, 2, 3, 9}, AddressListCommand::UntickAbove, 2, {3, 9}},
        {"untick below", {0, 5, 6, 9}, AddressListCommand::UntickBelow, 6, {0, 5}},
        {"between", {2, 6}, AddressListCommand::TickBetween, 0, {2, 3, 4, 5, 6}},
        {"reverse", {1, 8}, AddressListCommand::InvertSelection, 0, {0, 2, 3, 4, 5, 6, 7, 9}},
        {"none", {1, 8}, AddressListCommand::UntickAll, 0, {}},
        {"all", {}, AddressListCommand::SelectAll, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case, so earlier ticks do not leak.
        m_dialog = std::make_unique<CDlgAddressList>();
        Dialog().OnInitDialog();
        for (int row : c.before)
            TickRow(row);
        Dialog().OnMenuCommand(c.command, c.row);
        std::vector<int> ticked;
        // Rows() settles the list, so each tick is read from the finished list.
        for (int row = 0; row < Rows(); ++row)
            if (*Dialog().CellChecked(row, 0))
                ticked.push_back(row);
        EXPECT_EQ(ticked, c.ticked);
        EXPECT_EQ(Label(AddressListControl::Ticked), QString::number(c.ticked.size()));
    }
}

TEST_F(AddressListDialog, ShowAndEditSavesTheOpenedRow) {
    Dialog().OnInitDialog();
    // Row 1 is 张三's second row (group 2); row 0 shares its perNO.
    const qint64 opened = FixtureRowid("13800000001", 2);
    QString shownName;
    // Runs the edit dialog: reads the shown name from box "1004", replaces it by typing, and
    // clicks OK ("1").
    SetModalRunner([&](QDialog& dialog) {
        auto* name = Child<QLineEdit>(dialog, "1004");
        shownName = name->text();
        name->selectAll();
        Type(name, QStringLiteral("张三丰"));
        Click(dialog, "1");
        return dialog.result();
    });
    Dialog().OnMenuCommand(AddressListCommand::ShowAndEdit, 1);
    EXPECT_EQ(shownName, "张三");
    SqlStatement st(g_pDB, "SELECT name FROM ContactList WHERE rowid=?");
    st.bind(1, static_cast<int64_t>(opened));
    ASSERT_EQ(st.step(), SQLITE_ROW);
    EXPECT_EQ(st.qtext(0), "张三丰");
    // The list was queried again and shows the change.
    EXPECT_EQ(Dialog().CellText(1, kNameColumn), "张三丰");
}

// In query mode OK becomes "发送短信" and opens the SMS composer through the modal runner instead of
// handing rows back. The runner records the class of each dialog it is given.
TEST_F(AddressListDialog, QueryModeSendsTheTickedRowsToTheSmsComposer) {
    QStringList composers;
    SetModalRunner([&](QDialog& dialog) {
        composers << dialog.metaObject()->className();
        return 1003;
    });
    Dialog().m_queryMode = true;
    Dialog().OnInitDialog();
    EXPECT_EQ(Child<QPushButton>(Dialog(), AddressListControl::Ok)->text(), "发送短信");
    TickRow(2);
    Click(Dialog(), AddressListControl::Ok);
    EXPECT_EQ(Dialog().result(), 1003);
    EXPECT_EQ(composers, QStringList{"CDlgSendSMS"});
}

// ---- on a larger list ---------------------------------------------------------------

// Counts the turns of the event loop while `running` says the job goes on.
class Heartbeat {
public:
    // The 10 ms timer adds a tick only when the event loop delivers it and the job still runs. Two
    // or more ticks therefore show the loop turned during the job.
    explicit Heartbeat(std::function<bool()> running) : m_running(std::move(running)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_running())
                ++m_ticks;
        });
        m_timer.start(10);
    }
    int Ticks() const { return m_ticks; }

private:
    std::function<bool()> m_running;
    QTimer m_timer;
    int m_ticks = 0;
};

class AddressListDialogLarge : public AddressListDialog {
protected:
    static bool WaitForJob(CDlgAddressList& dialog) {
        // Jobs on the larger lists get a longer bound than the default.
        return WaitUntil([&] { return !dialog.Busy(); }, std::chrono::milliseconds(TimeBoundMs(60000)));
    }
    // The ticked rows, read row by row through the list.
    std::vector<int> TickedRows() {
        std::vector<int> rows;
        // Rows() settles first; each tick is then read through the list itself, not through the
        // selection.
        for (int row = 0, n = Rows(); row < n; ++row)
            if (*Dialog().CellChecked(row, 0))
                rows.push_back(row);
        return rows;
    }
    qint64 RowsWithInitials() {
        // Counts rows with a non-empty first letter. If the statement gives no row, the result is
        // -1, which no expectation accepts.
        SqlStatement st(g_pDB,
                        "SELECT COUNT(*) FROM ContactList WHERE firstLetter!='' AND firstLetter IS NOT NULL");
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
};

// The range items give the ticks the old row-by-row walk gave: every row
// from one end (or the clicked row) on, or every row between the first and
// the last ticked row, on lists served by an index, filtered, sorted and cut
// to a row range.
TEST_F(AddressListDialogLarge, RangeTicksMatchTheRowByRowWalk) {
    // Each case runs on five list shapes. The expected ticks are built as a set by walking rows
    // one by one, then compared with what the range item ticked.
    GenerateContacts(5000, 4);
    enum class List { All, Filtered, SortedByName, SortedTwice, RowRange };
    struct Case {
        const char* what;
        std::vector<int> before; // rows ticked first; -1 stands for the last row
        bool allExcept;          // "全选" first, then the rows above unticked
        AddressListCommand command;
        int row; // the clicked row; -1 the last
    };
    const Case cases[] = {
        {"above from the middle", {}, false, AddressListCommand::TickAbove, 2500},
        {"above from the last row", {7}, false, AddressListCommand::TickAbove, -1},
        {"below from the first row", {}, false, AddressListCommand::TickBelow, 0},
        {"below from the middle", {3}, false, AddressListCommand::TickBelow, 3001},
        {"untick above", {0, 1, 2, 3000, -1}, false, AddressListCommand::UntickAbove, 2999},
        {"untick below in all-but", {0, 4000}, true, AddressListCommand::UntickBelow, 3000},
        {"between two near the top", {5, 10}, false, AddressListCommand::TickBetween, 0},
        {"between, ticked in reverse order", {4500, 12}, false, AddressListCommand::TickBetween, 0},
        {"between the ends", {-1, 0}, false, AddressListCommand::TickBetween, 3},
        {"between three", {1100, 20, 4999}, false, AddressListCommand::TickBetween, 0},
        {"between one", {77}, false, AddressListCommand::TickBetween, 0},
        {"between none", {}, false, AddressListCommand::TickBetween, 0},
        {"between in all-but", {0, 1, 2, -1, 4000}, true, AddressListCommand::TickBetween, 0},
        {"between in all-but, ends ticked", {4000, 4001}, true, AddressListCommand::TickBetween, 0},
        {"between in all-but, all but one near the end unticked",
         {},
         true,
         AddressListCommand::TickBetween,
         0},
    };
    // A fresh dialog for each shape and case, so neither the shape's query nor earlier ticks carry
    // over.
    for (List list : {List::All, List::Filtered, List::SortedByName, List::SortedTwice, List::RowRange}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on list " + std::to_string(static_cast<int>(list)));
            m_dialog = std::make_unique<CDlgAddressList>();
            Dialog().OnInitDialog();
            switch (list) {
            case List::All:
                break;
            case List::Filtered: // "姓名" "包含" a given name's character
                Child<QLineEdit>(Dialog(), AddressListControl::Content)->setText(QStringLiteral("明"));
                Click(Dialog(), AddressListControl::Query);
                break;
            case List::SortedByName:
                Dialog().HeaderClicked(kNameColumn);
                break;
            case List::SortedTwice: // descending
                Dialog().HeaderClicked(kNameColumn);
                Dialog().HeaderClicked(kNameColumn);
                break;
            case List::RowRange:
                QueryRange(QStringLiteral("50"), QString());
                break;
            }
            // The shapes give lists of different lengths, so the last row is taken from the list
            // shown.
            const int last = Rows() - 1;
            ASSERT_GT(last, 100);
            // -1 means the last row, and rows past the end are clamped to it. On a filtered list
            // shorter than 3001 rows, 3001 becomes the last row.
            auto at = [&](int row) { return std::min(row < 0 ? last : row, last); };

            std::set<int> expected;
            if (c.allExcept) {
                // In the all-but cases, every row is ticked first and the listed rows are then
                // unticked.
                Dialog().OnSelectAll();
                for (int row = 0; row <= last; ++row)
                    expected.insert(row);
                if (std::string(c.what).find("all but one") != std::string::npos) {
                    // Unticked from the top by the range item, then the last row.
                    Dialog().OnMenuCommand(AddressListCommand::UntickAbove, last - 2);
                    Dialog().SetCellChecked(last, 0, false);
                    expected = {last - 1};
                }
                for (int row : c.before) {
                    Dialog().SetCellChecked(at(row), 0, false);
                    expected.erase(at(row));
                }
            } else {
                for (int row : c.before) {
                    TickRow(at(row));
                    expected.insert(at(row));
                }
            }
            // The old walk, row by row.
            const int row = at(c.row);
            switch (c.command) {
            case AddressListCommand::TickAbove:
                for (int r = 0; r <= row; ++r)
                    expected.insert(r);
                break;
            case AddressListCommand::TickBelow:
                for (int r = row; r <= last; ++r)
                    expected.insert(r);
                break;
            case AddressListCommand::UntickAbove:
                for (int r = 0; r <= row; ++r)
                    expected.erase(r);
                break;
            case AddressListCommand::UntickBelow:
                for (int r = row; r <= last; ++r)
                    expected.erase(r);
                break;
            case AddressListCommand::TickBetween:
                // Fills from the smallest to the largest ticked row whatever order they were
                // ticked in: {4500, 12} gives 12 to 4500. With nothing ticked, nothing changes.
                if (!expected.empty())
                    for (int r = *expected.begin(); r <= *expected.rbegin(); ++r)
                        expected.insert(r);
                break;
            default:
                break;
            }
            Dialog().OnMenuCommand(c.command, row);
            EXPECT_EQ(TickedRows(), std::vector<int>(expected.begin(), expected.end()));
            EXPECT_EQ(Label(AddressListControl::Ticked), QString::number(expected.size()));
        }
    }
}

// "(两)行间全选" with two rows ticked near the top reads as far as those rows,
// not the whole list: fewer statement steps than the list has rows.
TEST_F(AddressListDialogLarge, BetweenTicksNearTheTopReadsOnlyThatFar) {
    GenerateContacts(20000, 4);
    Dialog().OnInitDialog();
    ASSERT_GT(Rows(), 20000);
    TickRow(10);
    TickRow(5);
    qint64 steps = 0;
    // With an interval of 1, the callback runs about once per virtual machine instruction,
    // counting into steps. Returning 0 lets the statements go on. Fewer counts than rows means the
    // search stopped near row 10.
    sqlite3_progress_handler(
        g_pDB, 1,
        [](void* counter) {
            ++*static_cast<qint64*>(counter);
            return 0;
        },
        &steps);
    Dialog().OnMenuCommand(AddressListCommand::TickBetween, 0);
    // The handler is removed before TickedRows, so only the command's statements are counted and
    // the local counter is no longer referenced.
    sqlite3_progress_handler(g_pDB, 0, nullptr, nullptr);
    EXPECT_EQ(TickedRows(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    EXPECT_LT(steps, Rows()) << "statement steps for two ticks near the top";
}

// The export, run on the worker, writes the rows as the list shows them, in
// its order (here filtered and sorted by name, descending).
TEST_F(AddressListDialogLarge, ExportWritesTheListAsShown) {
    GenerateContacts(3000, 4);
    Dialog().OnInitDialog();
    Child<QLineEdit>(Dialog(), AddressListControl::Content)->setText(QStringLiteral("明"));
    Click(Dialog(), AddressListControl::Query);
    Dialog().HeaderClicked(kNameColumn);
    Dialog().HeaderClicked(kNameColumn);
    ASSERT_GT(Rows(), 100);
    const QString path = m_folder->file("shown.xlsx");
    SetNextFileName(path);
    Dialog().OnExport();
    ASSERT_TRUE(WaitForJob(Dialog()));
    EXPECT_EQ(m_boxes.texts(), QStringList{"导出联系人成功"});

    std::vector<QStringList> expected;
    const int columns = Dialog().List()->model()->columnCount();
    // Each expected row is the cells from column 2 on, matching the sheet's columns, with trailing
    // empty cells dropped as the reader drops them.
    for (int row = 0; row < Rows(); ++row) {
        QStringList cells;
        for (int column = 2; column < columns; ++column)
            cells << Dialog().CellText(row, column);
        while (!cells.isEmpty() && cells.back().isEmpty())
            cells.removeLast(); // the reader drops trailing empty cells
        expected.push_back(cells);
    }
    auto sheets = ReadXlsx(path);
    ASSERT_EQ(sheets.count("addList"), 1u);
    std::vector<QStringList>& written = sheets["addList"];
    ASSERT_FALSE(written.empty());
    // The first written row is the header, "所属分组" first; it is removed before comparing.
    EXPECT_EQ(written.front().value(0), "所属分组");
    written.erase(written.begin());
    EXPECT_EQ(written, expected);
}

// "查询" with a condition reads on the worker: the window answers meanwhile
// and shows an empty list, a newer query's result is the one shown, and a
// result that comes after the window closed is dropped.
TEST_F(AddressListDialogLarge, AConditionIsQueriedOnTheWorkerAndTheNewestWins) {
    GenerateContacts(20000, 4);
    // Counts the rows whose name contains the text, as the "包含" condition on the name should list
    // them.
    const auto matching = [](const char* part) {
        SqlStatement st(g_pDB, "SELECT COUNT(*) FROM ContactList WHERE name LIKE ?1");
        st.bind(1, QStringLiteral("%%1%").arg(QString::fromUtf8(part)));
        return st.step() == SQLITE_ROW ? static_cast<int>(st.int64(0)) : -1;
    };
    Dialog().show();
    Dialog().OnInitDialog();
    auto* content = Child<QLineEdit>(Dialog(), AddressListControl::Content);
    content->setText(QStringLiteral("张"));
    Click(Dialog(), AddressListControl::Query);
    EXPECT_TRUE(Dialog().Querying());
    // While the worker reads, the old rows are gone and OK is off, so nothing stale can be ticked
    // or handed over.
    EXPECT_EQ(Dialog().List()->ItemCount(), 0) << "no row of the old list stays tickable";
    EXPECT_FALSE(Child<QPushButton>(Dialog(), AddressListControl::Ok)->isEnabled());
    content->setText(QStringLiteral("明"));
    Click(Dialog(), AddressListControl::Query);
    ASSERT_GT(matching("明"), 0);
    // The 明 query overtook the 张 query, so only 明's rows must be shown.
    EXPECT_EQ(Rows(), matching("明"));
    EXPECT_TRUE(Dialog().CellText(0, kNameColumn).contains(QStringLiteral("明")));
    EXPECT_TRUE(Child<QPushButton>(Dialog(), AddressListControl::Ok)->isEnabled());

    // A list an index serves comes at once and is not replaced by the
    // query it overtook.
    content->setText(QStringLiteral("张"));
    Click(Dialog(), AddressListControl::Query);
    ASSERT_TRUE(Dialog().Querying());
    content->clear();
    // An empty condition is served at once, not by the worker. The overtaken 张 result arrives
    // during the event turns below and must not replace the full list.
    Click(Dialog(), AddressListControl::Query);
    EXPECT_FALSE(Dialog().Querying());
    const int all = static_cast<int>(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactList"));
    EXPECT_EQ(Dialog().List()->ItemCount(), all);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Dialog().List()->ItemCount(), all);

    content->setText(QStringLiteral("张"));
    Click(Dialog(), AddressListControl::Query);
    ASSERT_TRUE(Dialog().Querying());
    // The result arriving after the close must be dropped, leaving the list empty.
    Dialog().reject();
    EXPECT_FALSE(Dialog().Querying());
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialog().List()->ItemCount(), 0);
}

// The window turns its event loop while the rows are written, shows the
// progress and holds the controls that would conflict; all comes back after.
TEST_F(AddressListDialogLarge, TheWindowAnswersDuringTheExport) {
    GenerateContacts(20000, 4);
    Dialog().show();
    Dialog().OnInitDialog();
    const QString path = m_folder->file("big.xlsx");
    SetNextFileName(path);
    // Counts only until the result box appears, so ticks after the export ended do not count.
    Heartbeat heartbeat([&] { return m_boxes.texts().isEmpty(); });
    Dialog().OnExport();
    ASSERT_TRUE(Dialog().Busy());
    EXPECT_TRUE(Child<QProgressBar>(Dialog(), "jobProgress")->isVisible());
    EXPECT_TRUE(Child<QPushButton>(Dialog(), "stopJob")->isVisible());
    // Query, delete, OK and generate stay off during the export, since each would start a
    // conflicting job.
    for (AddressListControl id : {AddressListControl::Query, AddressListControl::Delete,
                                  AddressListControl::Ok, AddressListControl::Generate})
        EXPECT_FALSE(Child<QPushButton>(Dialog(), id)->isEnabled()) << int(id);
    EXPECT_FALSE(Dialog().List()->isEnabled());
    ASSERT_TRUE(WaitForJob(Dialog()));
    EXPECT_GE(heartbeat.Ticks(), 2) << "ticks of the event loop before the export ended";
    EXPECT_EQ(m_boxes.texts(), QStringList{"导出联系人成功"});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(Child<QProgressBar>(Dialog(), "jobProgress")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(Dialog(), "stopJob")->isVisible());
    EXPECT_TRUE(Child<QPushButton>(Dialog(), AddressListControl::Query)->isEnabled());
    EXPECT_TRUE(
        Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled()); // initials still missing
    EXPECT_TRUE(Dialog().List()->isEnabled());
}

// Closing the window or "取消" during the export stops it: an earlier file of
// that name stays as it was; "取消" says the export did not succeed.
TEST_F(AddressListDialogLarge, StoppingTheExportKeepsTheEarlierFile) {
    GenerateContacts(20000, 4);
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        m_dialog = std::make_unique<CDlgAddressList>();
        Dialog().show();
        Dialog().OnInitDialog();
        m_boxes.clear();
        // The old file's content must survive the stopped export, so the new file cannot replace
        // it before the export finishes.
        m_folder->writeFile(QStringLiteral("old.xlsx"), "earlier export");
        SetNextFileName(m_folder->file("old.xlsx"));
        Dialog().OnExport();
        ASSERT_TRUE(Dialog().Busy());
        if (close) {
            // Closing ends the export at once with IDCANCEL and no box, while the stop button
            // reports failure and keeps the dialog open.
            Dialog().reject();
            EXPECT_FALSE(Dialog().Busy());
            EXPECT_EQ(Dialog().result(), IDCANCEL);
            QCoreApplication::processEvents();
            EXPECT_TRUE(m_boxes.texts().isEmpty());
        } else {
            Click(Dialog(), "stopJob");
            ASSERT_TRUE(WaitForJob(Dialog()));
            EXPECT_EQ(m_boxes.texts(), QStringList{"导出联系人失败"});
            EXPECT_TRUE(Dialog().isVisible());
        }
        QFile file(m_folder->file("old.xlsx"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier export");
    }
}

// The initials are made on the worker while the window goes on; each row
// gets the first letter of its name's initials, and the letter asked for is
// listed after.
TEST_F(AddressListDialogLarge, InitialsOnTheWorkerThenTheLetter) {
    GenerateContacts(15000, 4);
    Dialog().show();
    Dialog().OnInitDialog();
    ASSERT_TRUE(Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled());
    m_boxes.queueAnswer(IDYES);
    // Another connection holds the write lock, so the job is still waiting
    // to write however fast the machine is: the event loop must turn meanwhile.
    sqlite3* holder = OpenConnection(QString::fromUtf8(sqlite3_db_filename(g_pDB, "main")));
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(ExecSql(nullptr, holder, "BEGIN IMMEDIATE"), SQLITE_OK);
    Heartbeat heartbeat([&] { return Dialog().Busy(); });
    const int z = 9965 + ('Z' - 'A');
    Click(Dialog(), std::to_string(z).c_str());
    EXPECT_EQ(m_boxes.texts(), QStringList{"有联系人没有生成首字母,可能查询不全.是否现在生成?"});
    // Busy() is read while the lock is held but asserted only after COMMIT and close, so a failed
    // ASSERT cannot leave the lock held.
    const bool busy = Dialog().Busy();
    EXPECT_FALSE(Child<QPushButton>(Dialog(), AddressListControl::Query)->isEnabled());
    EXPECT_TRUE(
        WaitUntil([&] { return heartbeat.Ticks() >= 2; }, std::chrono::milliseconds(TimeBoundMs(5000))))
        << "ticks of the event loop while the initials were made";
    EXPECT_EQ(ExecSql(nullptr, holder, "COMMIT"), SQLITE_OK);
    CloseConnection(holder);
    ASSERT_TRUE(busy);
    ASSERT_TRUE(WaitForJob(Dialog()));

    int mismatches = 0;
    qint64 zs = 0;
    SqlStatement st(g_pDB, "SELECT name,firstLetter FROM ContactList WHERE name!=''");
    while (st.step() == SQLITE_ROW) {
        // Each row's stored letter must equal the first of its name's initials. Rows starting with
        // Z are counted so the list after the job can be checked.
        const QString letter = GetPinyinInitials(QStringView(st.qtext(0))).left(1);
        mismatches += letter != st.qtext(1);
        zs += letter == "Z";
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(zs, 0);
    // After the initials, Z (button "9990") lists exactly the Z rows, 张 first.
    EXPECT_EQ(Rows(), zs);
    EXPECT_EQ(Dialog().CellText(0, kNameColumn).left(1), "张");
    EXPECT_FALSE(Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(Dialog(), std::to_string(z).c_str())->isEnabled());
}

// Closing the window or "取消" during the initials writes none of them (one
// transaction); after "取消" they can still be made.
TEST_F(AddressListDialogLarge, StoppingTheInitialsWritesNone) {
    GenerateContacts(20000, 4);
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        m_dialog = std::make_unique<CDlgAddressList>();
        Dialog().show();
        Dialog().OnInitDialog();
        // The generate button starts the job directly, without the question box a letter asks.
        Click(Dialog(), AddressListControl::Generate);
        ASSERT_TRUE(Dialog().Busy());
        if (close) {
            Dialog().reject();
            EXPECT_FALSE(Dialog().Busy());
        } else {
            Click(Dialog(), "stopJob");
            ASSERT_TRUE(WaitForJob(Dialog()));
            EXPECT_TRUE(Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled());
        }
        // Stopping either way leaves no row with initials, since all are written in one
        // transaction.
        EXPECT_EQ(RowsWithInitials(), 0);
    }
    // The last dialog of the loop was stopped with the cancel button, so generating again must
    // still work and fill every generated row.
    Click(Dialog(), AddressListControl::Generate);
    ASSERT_TRUE(WaitForJob(Dialog()));
    EXPECT_GT(RowsWithInitials(), 15000);
    EXPECT_FALSE(Child<QPushButton>(Dialog(), AddressListControl::Generate)->isEnabled());
}

class AddressListDialogScreenshots : public AddressListDialog {};

TEST_F(AddressListDialogScreenshots, OneGroupTicked) {
    // Runs only when the variable names a folder, so normal runs skip it.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    // The callback runs once per language, with a fresh dialog of fixed size. processEvents lets
    // the list paint before grab() captures it.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        m_dialog = std::make_unique<CDlgAddressList>();
        Dialog().resize(940, 600);
        Dialog().show();
        Dialog().OnInitDialog();
        TickGroups({4});
        Dialog().Reload();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Dialog().grab().save(path("address-list.png")));
    });
}

} // namespace
