// The record views' search dialogs driven as a user would: the number
// search, the replies of a send with their export, and the advanced query in
// each of its modes, including the contact picker that opens it.
#include "core/app_globals.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/sms/relevant_reply_dialog.h"
#include "gui/sms/seek_num_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "platform/ini.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"
#include "tests/support/xlsx_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An operator who holds every right, the masking right (16) included.
QStringList MaskedOperator() {
    // Twenty-one entries, all "1" except index 0, which holds the operator tag; index 16 is
    // therefore set along with every other right.
    QStringList rights(21, QStringLiteral("1"));
    rights[0] = QStringLiteral("OP");
    return rights;
}

// Each test gets the program-folder fixture plus single-entry login rights. Tests that need
// masking replace g_pLoginRights before they build a dialog.
class RecordSearchDialogs : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // This is the default, unmasked operator. The masked cases swap in MaskedOperator() and
        // switch back afterwards.
        g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
    }
    void TearDown() override {
        // Clears any save-file name queued by the export tests before the rights and the folder
        // are torn down.
        SetNextFileName(std::nullopt);
        g_pLoginRights.reset();
        ProgramFolderTest::TearDown();
    }
    // Because this is an ASSERT inside a void helper, a failing statement ends only the helper.
    // The test records the failure, prints the SQL, and carries on.
    void Exec(const char* sql) { ASSERT_EQ(ExecSql(nullptr, g_pDB, sql), SQLITE_OK) << sql; }
    // Collects the text of every message box in order. Tests compare the whole list, so an
    // unexpected box fails them.
    MessageBoxRecorder m_boxes;
};

TEST_F(RecordSearchDialogs, SeekLocatesTheFirstOccurrenceAndEndsWithItsPlace) {
    // Send 9 has three rows and two of them share 13812345678 (甲 first, 丙 later). The 外 row
    // carries the same number under send 3, so a name other than 甲 would show the search left send
    // 9 or took a later hit.
    Exec("INSERT INTO sendNums (sendID, numOrMailAddr, name) VALUES (9, '13812345678', '甲'),"
         "(3, '13812345678', '外'), (9, '13800000000', '乙'), (9, '13812345678', '丙')");
    // masked chooses the rights, locate sets checkbox 1006, and shown is the number text expected
    // in 1139. result and position are the expected dialog result and FoundPosition().
    struct Case {
        bool masked;
        bool locate;
        const char* shown;
        int result;
        int position;
    } cases[] = {
        {false, true, "13812345678", 1003, 1},
        {true, true, "138****5678", 1003, 1},
        {false, false, "13812345678", kStayedOpen, 0},
    };
    // Each case sets the rights first and then builds a fresh dialog for send 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        g_pLoginRights = std::make_unique<QStringList>(c.masked ? MaskedOperator() : QStringList{"AD"});
        DlgSeekNum dialog(9);
        // With 1006 checked, a hit ends the dialog with 1003 and reports where it was found.
        // Unchecked, the fields still fill but the dialog stays at kStayedOpen with position 0.
        Child<QCheckBox>(dialog, "1006")->setChecked(c.locate);
        Child<QLineEdit>(dialog, "1138")->setText(QStringLiteral("13812345678"));
        Click(dialog, "1137");
        EXPECT_EQ(Child<QLineEdit>(dialog, "1140")->text(), "甲");
        // Under the masking right the middle four digits are starred: 13812345678 becomes
        // 138****5678. The name field is unaffected.
        EXPECT_EQ(Child<QLineEdit>(dialog, "1139")->text(), c.shown);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dialog.FoundPosition(), c.position);
    }
    // No case shows a message box, since every search here finds its row.
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    // By name: the place in the list, not the first row of the table.
    DlgSeekNum byName(9);
    // Index 1 of combo 21040 switches the search to names. 丙 is the fourth row inserted but the
    // third of send 9 (甲, 乙, 丙), so the expected position is 3.
    Child<QComboBox>(byName, "21040")->setCurrentIndex(1);
    Child<QLineEdit>(byName, "1138")->setText(QStringLiteral("丙"));
    Click(byName, "1137");
    EXPECT_EQ(byName.result(), 1003);
    EXPECT_EQ(byName.FoundPosition(), 3);
}

TEST_F(RecordSearchDialogs, SeekSaysWhatIsMissing) {
    Exec("INSERT INTO sendNums (sendID, numOrMailAddr, name) VALUES (9, '13812345678', '甲')");
    DlgSeekNum dialog(9);
    // Nothing is typed yet, so this click yields the first box, which asks for a number. The next
    // click, in name mode, asks for a name.
    Click(dialog, "1137");
    Child<QComboBox>(dialog, "21040")->setCurrentIndex(1);
    Click(dialog, "1137");
    Child<QLineEdit>(dialog, "1138")->setText(QStringLiteral("甲"));
    Click(dialog, "1137");
    // The hit on 甲 just before this line may have set a result. Resetting it to kStayedOpen lets
    // the final accept() check show only what accept() itself does.
    dialog.setResult(kStayedOpen);
    Child<QCheckBox>(dialog, "1006")->setChecked(false);
    Click(dialog, "1137");
    ASSERT_EQ(Child<QLineEdit>(dialog, "1140")->text(), "甲");
    // A miss empties the earlier result.
    Child<QLineEdit>(dialog, "1138")->setText(QStringLiteral("甲' OR '1'='1"));
    // The quote-and-OR text is searched as a name like any other. It matches nothing, so both
    // result fields are emptied and a "name not found" box is shown instead of every row being
    // returned.
    Click(dialog, "1137");
    EXPECT_EQ(Child<QLineEdit>(dialog, "1140")->text(), "");
    EXPECT_EQ(Child<QLineEdit>(dialog, "1139")->text(), "");
    Child<QComboBox>(dialog, "21040")->setCurrentIndex(0);
    Child<QLineEdit>(dialog, "1138")->setText(QStringLiteral("13800000000"));
    Click(dialog, "1137");
    // One box per failing click, in order: empty number, empty name, missing name, missing number
    // (13800000000 is not in this send). The two hits on 甲 add none.
    EXPECT_EQ(m_boxes.texts(), (QStringList{"请添加要查询的手机号码!", "请添加要查询的姓名!",
                                            "查询的姓名不存在!", "查询的号码不存在!"}));
    // Enter does not end it.
    dialog.accept();
    EXPECT_EQ(dialog.result(), kStayedOpen);
}

TEST_F(RecordSearchDialogs, RepliesListMasksAndAnEmptyExportIsAHeaderRow) {
    // Receives 11 and 12 belong to send 4, while 13 belongs to send 5 and must stay out of the
    // list. Only 13912345678 has a contact row, which supplies 张三 and 甲公司.
    Exec("INSERT INTO ContactList (name, mobileNum, coName, groupID, perNO, isDeleted) VALUES "
         "('张三', '13912345678', '甲公司', 1, 1, 0);"
         "INSERT INTO receivedMSGRecord (receiveID, sendNum, msgContent, sendTime, alreadyRead, "
         "send_receive_Num) "
         "VALUES (11, '13912345678', 'ok', '2024-05-01 10:00:00', 1, 4), (12, '12345', 'no', "
         "'2024-05-02 10:00:00', NULL, 4), (13, '13900000000', 'other', '2024-05-03 10:00:00', 0, 5)");
    // From here to the end of the block the operator holds the masking right, so both the list and
    // the export are masked.
    g_pLoginRights = std::make_unique<QStringList>(MaskedOperator());
    {
        DlgRelevantReplySMS dialog(QStringLiteral("4"));
        ASSERT_EQ(dialog.RowCount(), 2);
        // Row 0 is receive 12 (2 May), ahead of receive 11 (1 May). The five-digit 12345 keeps
        // three digits and stars two, while the eleven-digit number stars four.
        EXPECT_EQ(dialog.CellText(0, 2), "123**");
        EXPECT_EQ(dialog.CellText(1, 2), "139****5678");
        EXPECT_EQ(dialog.CellText(1, 1), "张三");
        EXPECT_EQ(dialog.CellText(1, 4), "甲公司");
        // Column 0's check follows alreadyRead: the NULL in receive 12 reads as unchecked and the
        // 1 in receive 11 as checked.
        EXPECT_EQ(dialog.CellChecked(0, 0), false);
        EXPECT_EQ(dialog.CellChecked(1, 0), true);
        // ReceiveId maps a list row back to its receiveID: row 1 is receive 11.
        EXPECT_EQ(dialog.ReceiveId(1), 11);

        // The chosen name ends in .xls, yet the workbook is read from replies.xlsx, so the export
        // is expected to write under the .xlsx extension.
        SetNextFileName(m_folder->file("replies.xls"));
        Click(dialog, "1003");
        // The file name offered in the save prompt is the sheet title.
        EXPECT_EQ(LastProposedFileName(), "相应的回复记录");
        const auto sheets = ReadXlsx(m_folder->file("replies.xlsx"));
        ASSERT_EQ(sheets.count(QStringLiteral("相应的回复记录")), 1u);
        const std::vector<QStringList>& rows = sheets.at(QStringLiteral("相应的回复记录"));
        // One header row of 22 columns, running from 姓名 to 备注, plus one row per listed reply, in
        // list order.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].size(), 22);
        EXPECT_EQ(rows[0].first(), "姓名");
        EXPECT_EQ(rows[0].last(), "备注");
        // Row 2 is receive 11. The export keeps the masking seen in the list and takes name and
        // company from the contact.
        EXPECT_EQ(rows[2].mid(0, 4), (QStringList{"张三", "139****5678", "ok", "甲公司"}));
    }
    g_pLoginRights = std::make_unique<QStringList>(QStringList{"AD"});
    // No reply carries send number 77, so the list is empty. The export still writes the sheet
    // with just its header row.
    DlgRelevantReplySMS empty(QStringLiteral("77"));
    EXPECT_EQ(empty.RowCount(), 0);
    SetNextFileName(m_folder->file("none.xlsx"));
    Click(empty, "1003");
    const auto sheets = ReadXlsx(m_folder->file("none.xlsx"));
    ASSERT_EQ(sheets.count(QStringLiteral("相应的回复记录")), 1u);
    const std::vector<QStringList>& rows = sheets.at(QStringLiteral("相应的回复记录"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 22);

    // A file that cannot be written is not reported as exported.
    SetNextFileName(m_folder->file("no/such/folder/x.xlsx"));
    Click(empty, "1003");
    // The two successful exports each report success, and the unwritable path reports failure
    // instead.
    EXPECT_EQ(m_boxes.texts(), (QStringList{"导出记录成功", "导出记录成功", "导出记录失败"}));
}

// ---- advanced query ----------------------------------------------------------

class SeniorQueryDialog : public RecordSearchDialogs {
protected:
    void Open(void (CDlgSeniorQuery::*mode)(bool), const QStringList& fields) {
        // The member-function pointer selects the mode, and calling it with true switches that
        // mode on. A null pointer leaves the default mode, whose filters end in the isDraft/isFail
        // suffix.
        m_dialog = std::make_unique<CDlgSeniorQuery>();
        if (mode)
            (m_dialog.get()->*mode)(true);
        // The address of the caller's list is passed. Every caller uses the file-level constants,
        // which outlive the dialog.
        m_dialog->SetFields(&fields, nullptr);
        m_dialog->OnInitDialog();
        // Connects after OnInitDialog so that m_chosen only ever holds conditions confirmed by the
        // test.
        Listen();
    }
    // Each ConditionChosen payload is appended. Tests expect exactly one entry after a confirm and
    // none after a save.
    void Listen() {
        QObject::connect(m_dialog.get(), &CDlgSeniorQuery::ConditionChosen,
                         [this](const QString& c) { m_chosen << c; });
    }
    // field is an index into the field combo and op is matched by its shown text. The value goes
    // to the date picker when that picker is shown, otherwise to line edit 1014. orJoin picks
    // radio 1028 instead of 1027 before clicking add (21013).
    void Add(int field, const char* op, const QString& value, bool orJoin = false) {
        Child<QComboBox>(*m_dialog, "1042")->setCurrentIndex(field);
        auto* ops = Child<QComboBox>(*m_dialog, "21040");
        ops->setCurrentIndex(ops->findText(QString::fromUtf8(op)));
        // The date picker is shown only for time fields, so a value for one must be in yyyy-MM-dd
        // form or QDate::fromString yields an invalid date.
        if (Child<QDateEdit>(*m_dialog, "21008")->isVisibleTo(m_dialog.get()))
            Child<QDateEdit>(*m_dialog, "21008")
                ->setDate(QDate::fromString(value, QStringLiteral("yyyy-MM-dd")));
        else
            Child<QLineEdit>(*m_dialog, "1014")->setText(value);
        Child<QRadioButton>(*m_dialog, orJoin ? "1028" : "1027")->setChecked(true);
        Click(*m_dialog, "21013");
    }
    // Returns every column of a list row. Cells without an item come back empty, which is how the
    // first row's blank relation compares equal to "".
    QStringList Row(int row) {
        auto* list = Child<QTableWidget>(*m_dialog, "1015");
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(row, c) ? list->item(row, c)->text() : QString());
        return cells;
    }
    std::unique_ptr<CDlgSeniorQuery> m_dialog;
    QStringList m_chosen;
};

// The combos list these in order, so the tests' indexes depend on it. In received mode, 0 is 姓名, 1
// 手机, 2 短信内容 and 4 发送时间.
const QStringList kSentFields{"短信内容", "发送时间", "定时发送时间", "条数", "姓名", "手机"};
const QStringList kReceivedFields{"姓名", "手机", "短信内容", "公司名称", "发送时间"};

// Default (sent) mode appends the isDraft/isFail suffix after two blanks, and survey mode adds
// nothing. Received mode prefixes columns with "a.", turns "equals" on a date into like
// 'yyyy-MM-dd%', and doubles quotes: It's becomes 'It''s'.
TEST_F(SeniorQueryDialog, ModesDecideTheSuffixTheDayMatchAndTheSaveButton) {
    // mode is null for the default mode. fields is the list handed to SetFields, field and op pick
    // the condition, saveShown is the expected visibility of button 1171, and filter is the exact
    // string expected from the confirm.
    struct Case {
        void (CDlgSeniorQuery::*mode)(bool);
        const QStringList* fields;
        int field;
        const char* op;
        const char* value;
        bool saveShown;
        const char* filter;
    } cases[] = {
        {nullptr, &kSentFields, 0, "包含", "促销", false,
         " AND content like '%促销%'  AND isDraft=0 AND isFail=0"},
        {&CDlgSeniorQuery::SetSurveyMode, &kSentFields, 0, "包含", "促销", false,
         " AND content like '%促销%'"},
        {&CDlgSeniorQuery::SetReceivedMode, &kReceivedFields, 4, "等于", "2024-05-01", true,
         " AND a.sendTime like '2024-05-01%'"},
        {&CDlgSeniorQuery::SetReceivedMode, &kReceivedFields, 2, "等于", "It's", true,
         " AND a.msgContent = 'It''s'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        m_chosen.clear();
        Open(c.mode, *c.fields);
        // The save button 1171 is visible only in received mode.
        EXPECT_EQ(Child<QPushButton>(*m_dialog, "1171")->isVisibleTo(m_dialog.get()), c.saveShown);
        Add(c.field, c.op, QString::fromUtf8(c.value));
        // Confirming with 31013 ends the dialog with 1003. The signal payload and Result() must
        // both equal the filter, leading blank included.
        Click(*m_dialog, "31013");
        EXPECT_EQ(m_dialog->result(), 1003);
        EXPECT_EQ(m_chosen, QStringList{QString::fromUtf8(c.filter)});
        EXPECT_EQ(m_dialog->Result(), QString::fromUtf8(c.filter));
    }
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(SeniorQueryDialog, FirstRowShowsNoRelationAlsoAfterItsPredecessorIsDeleted) {
    Open(&CDlgSeniorQuery::SetReceivedMode, kReceivedFields);
    // A time field takes its value from the date picker.
    Child<QComboBox>(*m_dialog, "1042")->setCurrentIndex(4);
    EXPECT_TRUE(Child<QDateEdit>(*m_dialog, "21008")->isVisibleTo(m_dialog.get()));
    EXPECT_FALSE(Child<QLineEdit>(*m_dialog, "1014")->isVisibleTo(m_dialog.get()));
    Child<QComboBox>(*m_dialog, "1042")->setCurrentIndex(2);
    EXPECT_FALSE(Child<QDateEdit>(*m_dialog, "21008")->isVisibleTo(m_dialog.get()));

    // The first two rows are joined by "or" and the third by "and". Row 0 still shows no relation,
    // because the first row never displays one.
    Add(2, "包含", "a", true);
    Add(2, "包含", "b", true);
    Add(1, "等于", "139", false);
    EXPECT_EQ(Row(0), (QStringList{"", "短信内容", "包含", "a"}));
    EXPECT_EQ(Row(1)[0], "或者");
    EXPECT_EQ(Row(2)[0], "并且");

    auto* list = Child<QTableWidget>(*m_dialog, "1015");
    // Deleting row 0 asks first. With Yes queued, row b becomes the first row, its relation cell
    // blanks, and the filter opens with AND even though b was added with "or".
    list->selectRow(0);
    m_boxes.queueAnswer(IDYES);
    Click(*m_dialog, "21011");
    EXPECT_EQ(m_boxes.texts(), QStringList{"1条记录已选中,确定删除?"});
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Row(0), (QStringList{"", "短信内容", "包含", "b"}));
    // Field 1, 手机, maps to a.sendNum, and 短信内容 with 包含 becomes like '%…%'.
    EXPECT_EQ(m_dialog->Filter(), " AND a.msgContent like '%b%' AND a.sendNum = '139'");

    // No on the question keeps the rows.
    list->selectRow(1);
    m_boxes.queueAnswer(IDNO);
    Click(*m_dialog, "21011");
    EXPECT_EQ(list->rowCount(), 2);
    // Button 21012 empties the whole list.
    Click(*m_dialog, "21012");
    EXPECT_EQ(list->rowCount(), 0);
}

// Each refused click shows a box and changes nothing. The field and operator combos start
// unselected, which is why the first add is refused before either is set.
TEST_F(SeniorQueryDialog, RefusalsLeaveTheListAsItWas) {
    Open(nullptr, kSentFields);
    Click(*m_dialog, "21013"); // nothing chosen
    Child<QComboBox>(*m_dialog, "1042")->setCurrentIndex(0);
    Child<QComboBox>(*m_dialog, "21040")->setCurrentIndex(0);
    Click(*m_dialog, "21013"); // no value
    Click(*m_dialog, "21011"); // nothing selected
    Click(*m_dialog, "31013"); // empty list
    EXPECT_EQ(m_boxes.texts(), (QStringList{"查询字段和条件及内容都不能为空", "查询内容不能为空",
                                            "请选择要删除的记录", "条件列表不能为空"}));
    // No condition was added, the dialog was not ended, and nothing was emitted.
    EXPECT_EQ(m_dialog->ConditionCount(), 0);
    EXPECT_EQ(m_dialog->result(), kStayedOpen);
    EXPECT_TRUE(m_chosen.isEmpty());
}

TEST_F(SeniorQueryDialog, SaveWritesTheReceivedConditionWhole) {
    // g_strAccountIni is global, so its value is kept and put back at the end. Saving writes into
    // the temporary file.
    const QString previousIni = g_strAccountIni;
    g_strAccountIni = m_folder->file("account.ini");
    Open(&CDlgSeniorQuery::SetReceivedMode, kReceivedFields);
    Click(*m_dialog, "1171");
    EXPECT_EQ(m_boxes.texts(), QStringList{"条件列表不能为空"});
    // Long enough that a cut value would break the statement.
    const QString longText(120, QLatin1Char('x'));
    Add(2, "包含", longText);
    // The second condition uses "or" and a value containing a quote, so the saved text must keep
    // the relation and escape the quote.
    Add(0, "等于", QStringLiteral("O'Neil"), true);
    Click(*m_dialog, "1171");
    const QString saved =
        ini::ReadString(g_strAccountIni, QStringLiteral("ReceiveMsg"), QStringLiteral("Sql"));
    // The settings file keeps no leading blank.
    EXPECT_EQ(saved, m_dialog->Filter().trimmed());
    // The 120 x's together with the column names and the second condition push the text past 150
    // characters, so a save that keeps only a prefix would fail here.
    EXPECT_GT(saved.size(), 150);
    EXPECT_EQ(m_boxes.texts().last(), "保存成功");
    // Saving ends the dialog with 1003 but emits no ConditionChosen, so the caller gets no filter
    // from a save.
    EXPECT_EQ(m_dialog->result(), 1003);
    EXPECT_TRUE(m_chosen.isEmpty());
    // The saved condition runs.
    SqlStatement st(g_pDB, ("SELECT COUNT(*) FROM receivedMSGRecord a WHERE 1=1 " + saved).toStdString());
    EXPECT_EQ(st.step(), SQLITE_ROW);
    // The restore happens only if the test reaches this line.
    g_strAccountIni = previousIni;
}

class SeniorQueryPicker : public ContactsFixtureTest {
protected:
    // Drops the modal runner installed by the test, and the rights, before the contacts fixture
    // goes away.
    void TearDown() override {
        SetModalRunner({});
        g_pLoginRights.reset();
        ContactsFixtureTest::TearDown();
    }
    MessageBoxRecorder m_boxes;
};

// The contact picker opens the real dialog; its condition narrows the list.
TEST_F(SeniorQueryPicker, ContactConditionFiltersThePicker) {
    // The picker is built under the single-entry "AD" rights.
    g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
    CDlgAddressList picker;
    picker.OnInitDialog();
    // The contacts fixture gives ten list items before any condition is applied.
    ASSERT_EQ(picker.List()->ItemCount(), 10);
    QStringList offered;
    // Stands in for every modal dialog the picker opens. Any dialog other than the query dialog is
    // cancelled. The query dialog gets 姓名 等于 李四 added and confirmed, and its result is returned to
    // the picker.
    SetModalRunner([&offered](QDialog& dialog) {
        auto* query = qobject_cast<CDlgSeniorQuery*>(&dialog);
        if (!query)
            return int(IDCANCEL);
        // The runner initialises the dialog itself before reading the field combo, and records
        // each offered field in offered.
        query->OnInitDialog();
        auto* fields = Child<QComboBox>(dialog, "1042");
        for (int i = 0; i < fields->count(); ++i)
            offered << fields->itemText(i);
        fields->setCurrentIndex(fields->findText(QStringLiteral("姓名")));
        auto* ops = Child<QComboBox>(dialog, "21040");
        ops->setCurrentIndex(ops->findText(QStringLiteral("等于")));
        Child<QLineEdit>(dialog, "1014")->setText(QStringLiteral("李四"));
        Click(dialog, "21013");
        // Confirming with one condition ends the dialog with 1003 and emits the filter that the
        // picker then applies.
        Click(dialog, "31013");
        return dialog.result();
    });
    // Button 1182 on the picker opens the query dialog through the runner above.
    Click(picker, "1182");
    EXPECT_TRUE(offered.contains(QStringLiteral("姓名")));
    ASSERT_TRUE(WaitUntil([&] { return !picker.Querying(); })); // a condition is read on the worker
    EXPECT_EQ(picker.List()->ItemCount(), 3);                   // 李四 in three groups
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

} // namespace

namespace {

TEST_F(RecordSearchDialogs, FormsSpeakEnglish) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    {
        // These are built with English active, so every text they show should already be
        // translated.
        DlgSeekNum seek(1);
        DlgRelevantReplySMS replies(QStringLiteral("1"));
        // The received mode's own fields, in English; the time still takes
        // the date picker.
        CDlgSeniorQuery query;
        query.SetReceivedMode(true);
        query.OnInitDialog();
        // Received mode offers its five fields in English, and index 4 still switches to the date
        // picker.
        ASSERT_EQ(Child<QComboBox>(query, "1042")->count(), 5);
        Child<QComboBox>(query, "1042")->setCurrentIndex(4);
        EXPECT_EQ(Child<QComboBox>(query, "1042")->currentText(), "Send time");
        EXPECT_TRUE(Child<QDateEdit>(query, "21008")->isVisibleTo(&query));
        Child<QComboBox>(query, "1042")->setCurrentIndex(2);
        // The operator is chosen by index 3 because its shown text is English here.
        Child<QComboBox>(query, "21040")->setCurrentIndex(3);
        Child<QLineEdit>(query, "1014")->setText(QStringLiteral("x"));
        Click(query, "21013");
        // The second condition joins with "or", so row 1 carries a relation cell that must also be
        // English.
        Child<QRadioButton>(query, "1028")->setChecked(true);
        Click(query, "21013");
        EXPECT_EQ(seek.windowTitle(), "Query");
        EXPECT_EQ(replies.windowTitle(), "Related replies");
        EXPECT_EQ(query.windowTitle(), "Advanced query");
        // ShownTexts gathers what each dialog displays. None of it may contain Chinese characters.
        for (QDialog* dialog : std::initializer_list<QDialog*>{&seek, &replies, &query})
            for (const QString& shown : ShownTexts(*dialog))
                EXPECT_FALSE(HasChinese(shown)) << shown.toStdString();
        // Every cell of both condition rows, relations included, must be free of Chinese.
        auto* list = Child<QTableWidget>(query, "1015");
        for (int r = 0; r < list->rowCount(); ++r)
            for (int c = 0; c < list->columnCount(); ++c)
                EXPECT_FALSE(HasChinese(list->item(r, c)->text())) << list->item(r, c)->text().toStdString();
    }
    // The dialogs are destroyed at the end of the block above, before the language goes back to
    // Chinese for the tests that follow.
    SetUiLanguage(kLangChinese);
}

} // namespace
