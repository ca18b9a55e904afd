// The contact editor as a user drives it: what it shows for a stored
// contact, what one OK writes, and that nothing the user did not touch
// changes on the way through.
#include "contacts/contact_record.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/auto_send_dialog.h"
#include "gui/contacts/contact_base_page.h"
#include "gui/contacts/contact_editor.h"
#include "gui/contacts/contact_info_dialog.h"
#include "gui/contacts/optional_date_edit.h"
#include "gui/widgets/input_limit.h"
#include "gui/widgets/modal_runner.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Fixture for the contact editor. TearDown drops any modal runner and login rights a test
// installed before the contacts fixture tears down, so neither leaks into the next test.
class ContactEditor : public ContactsFixtureTest {
protected:
    void TearDown() override {
        SetModalRunner({});
        g_pLoginRights.reset();
        ContactsFixtureTest::TearDown();
    }
    // Records every message box the editor raises, with text and type, for comparison.
    MessageBoxRecorder m_boxes;
};

// Reads every contact column of one row into a name-to-text map, with NULL written as "<null>". A
// missing row gives an empty map, and .at() on it throws.
std::map<std::string, std::string> Row(qint64 rowid) {
    std::map<std::string, std::string> row;
    // ContactRowSelect and kContactColumns are in matching order, so column c of the result is
    // named by kContactColumns[c].
    SqlStatement st(g_pDB, ContactRowSelect() + " WHERE rowid=?");
    st.bind(1, static_cast<int64_t>(rowid));
    if (st.step() != SQLITE_ROW)
        return row;
    for (int c = 0; c < kContactColumnCount; ++c)
        row[kContactColumns[c]] = st.isNull(c) ? "<null>" : st.text(c);
    return row;
}

// First column of the first row, or -1 when the query returns nothing.
int64_t Scalar(const std::string& sql) {
    SqlStatement st(g_pDB, sql);
    return st.step() == SQLITE_ROW ? st.int64(0) : -1;
}

// Walks the whole group tree "1000" and sets the first item whose UserRole data equals `group`.
// Passing false unticks it. An unknown group fails the test.
void TickGroup(QWidget& dialog, int group, bool ticked = true) {
    auto* tree = Child<QTreeWidget>(dialog, "1000");
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == group) {
            (*it)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
            return;
        }
    }
    FAIL() << "no group " << group;
}

// Groups ticked in the tree's iteration order, e.g. {1, 2} for a contact stored in A and B.
std::vector<int> TickedGroups(QWidget& dialog) {
    std::vector<int> out;
    for (QTreeWidgetItemIterator it(Child<QTreeWidget>(dialog, "1000")); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            out.push_back((*it)->data(0, Qt::UserRole).toInt());
    return out;
}

// Opens the editor on a row; `act` plays the user, then OK is clicked.
int EditRow(qint64 rowid, const std::function<void(QDialog&)>& act) {
    SetModalRunner([&](QDialog& dialog) {
        act(dialog);
        Click(dialog, "1");
        return dialog.result();
    });
    return OpenContactEditor(nullptr, rowid);
}

TEST_F(ContactEditor, ANewContactIsSavedInEveryTickedGroup) {
    CDlgContactInfo dialog;
    EXPECT_EQ(dialog.windowTitle(), "联系人信息");
    // Name and mobile filled; the apostrophe shows the name is stored as typed.
    Fill(dialog, {{"1004", QStringLiteral("O'Brien")}, {"1006", QStringLiteral("13700000009")}});
    for (int group : {1, 3, 4})
        TickGroup(dialog, group);
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    // One box, string 186, is shown after a successful save.
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(186)});
    // Rows are read in rowid order, which follows the tree order the groups were saved in.
    SqlStatement st(
        g_pDB, "SELECT groupID, perNO, displayIndex, name FROM ContactList WHERE mobileNum='13700000009' "
               "ORDER BY rowid");
    // Tree order: A(1) > B > C(3), then D(4).
    for (const int group : {1, 3, 4}) {
        ASSERT_EQ(st.step(), SQLITE_ROW);
        EXPECT_EQ(st.int64(0), group);
        // The new contact gets perNO 10 in group 1, 11 in group 3 and 12 in group 4. Its
        // displayIndex is 0, -1 and -2 in the same order.
        EXPECT_EQ(st.int64(1), 10 + (group == 1 ? 0 : group == 3 ? 1 : 2));
        EXPECT_EQ(st.int64(2), 0 - (group == 1 ? 0 : group == 3 ? 1 : 2));
        EXPECT_EQ(st.qtext(3), "O'Brien");
    }
}

TEST_F(ContactEditor, MissingOrIllegalInputIsShownAndTheDialogStaysOpen) {
    struct Case {
        QString mobile;
        bool tick;
        int message;
    };
    // A mobile of only spaces and a save with no ticked group both give string 189. "12345678"
    // gives string 190.
    const Case cases[] = {
        {QStringLiteral("   "), true, 189},
        {QStringLiteral("13700000009"), false, 189},
        {QStringLiteral("12345678"), true, 190},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        CDlgContactInfo dialog;
        Fill(dialog, {{"1004", QStringLiteral("王五")}, {"1006", c.mobile}});
        if (c.tick)
            TickGroup(dialog, 4);
        Click(dialog, "1");
        EXPECT_EQ(dialog.result(), kStayedOpen) << c.mobile.toStdString();
        ASSERT_EQ(m_boxes.shown().size(), 1u);
        EXPECT_EQ(m_boxes.shown()[0].text, LoadStr(c.message));
        // Masking with 0xF0 keeps only the icon bits of the box type, which must be the warning
        // icon.
        EXPECT_EQ(m_boxes.shown()[0].type & 0xF0, mb::IconWarning);
    }
    // The fixture's ten rows are untouched after every refused save.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList"), 10);
}

TEST_F(ContactEditor, AFailedSaveIsShownAndASecondOkWritesEachGroupOnce) {
    CDlgContactInfo dialog;
    // The name "FAIL" sets off the fixture's fail_insert trigger, so the first OK fails.
    Fill(dialog, {{"1004", QStringLiteral("FAIL")}, {"1006", QStringLiteral("13700000009")}});
    TickGroup(dialog, 1);
    TickGroup(dialog, 4);
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), kStayedOpen);
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("保存联系人信息失败")});
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList"), 10);

    // With the trigger gone, the same dialog's second OK can succeed.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER fail_insert"), SQLITE_OK);
    m_boxes.clear();
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE name='FAIL' AND groupID=1"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE name='FAIL' AND groupID=4"), 1);
    // Ten plus two: each ticked group is written once, and nothing is left over from the failed
    // attempt.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList"), 12);
}

TEST_F(ContactEditor, EditingARowTouchesThatRowAndAddsNewGroups) {
    // FixtureRowid picks the row of a mobile in one group; here the contact's copy in group 1.
    const qint64 opened = FixtureRowid("13800000001", 1);
    // Snapshot of the same contact's group-2 row, to show the edit does not reach it.
    const auto groupTwo = Row(FixtureRowid("13800000001", 2));
    std::vector<int> shownGroups;
    const int result = EditRow(opened, [&](QDialog& dialog) {
        shownGroups = TickedGroups(dialog);
        EXPECT_EQ(Child<QLineEdit>(dialog, "1004")->text(), "张三");
        // The switched-off field has no control; the one in use has.
        EXPECT_EQ(dialog.findChild<QWidget*>("22"), nullptr);
        EXPECT_EQ(Child<QCheckBox>(dialog, "31")->isChecked(), true);
        auto* name = Child<QLineEdit>(dialog, "1004");
        name->selectAll();
        // The whole name is selected first, so typing replaces it.
        Type(name, QStringLiteral("张三丰"));
        TickGroup(dialog, 4);
    });
    EXPECT_EQ(result, 1003);
    // The editor opened with the groups the contact already belongs to.
    EXPECT_EQ(shownGroups, (std::vector<int>{1, 2}));
    EXPECT_EQ(Row(opened).at("name"), "张三丰");
    // txtDef2 keeps its stored value though the editor shows no control for it.
    EXPECT_EQ(Row(opened).at("txtDef2"), "旧值");
    EXPECT_EQ(Row(FixtureRowid("13800000001", 2)), groupTwo);
    // The newly ticked group 4 gets a row carrying both the edited name and the hidden field's old
    // value.
    EXPECT_EQ(Row(FixtureRowid("13800000001", 4)).at("name"), "张三丰");
    EXPECT_EQ(Row(FixtureRowid("13800000001", 4)).at("txtDef2"), "旧值");

    // Unticking deletes nothing.
    EXPECT_EQ(EditRow(opened, [&](QDialog& dialog) { TickGroup(dialog, 2, false); }), 1003);
    // Unticking group 2 deletes no row: the mobile still has rows in groups 1, 2 and 4.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE mobileNum='13800000001'"), 3);
    EXPECT_EQ(Row(FixtureRowid("13800000001", 2)), groupTwo);

    // The perNO variant opens the first row of that perNO.
    EXPECT_EQ(EditRow(0, [](QDialog&) {}), IDCANCEL);
    QString shownName;
    // This runner only reads the shown name and cancels, so nothing is saved.
    SetModalRunner([&](QDialog& dialog) {
        shownName = Child<QLineEdit>(dialog, "1004")->text();
        return IDCANCEL;
    });
    // perNO 3 opens a row whose name is "李四".
    EXPECT_EQ(OpenContactEditorForPerNo(nullptr, 3), IDCANCEL);
    EXPECT_EQ(shownName, "李四");
}

TEST_F(ContactEditor, WhatTheUserDidNotTouchSurvivesOpenAndOk) {
    const qint64 rowid = FixtureRowid("13900000003", 4);
    // Forty copies of U+540D, four times the name box's limit of 10.
    const QString longName(40, QChar(0x540D));
    // Stores values that are not in the lists (province, city, sex, industry), a birthday that is
    // not a date, a slash-written special day, a NULL yes/no field, a value in the switched-off
    // field, and a 150-character mark that is past the limit of 100.
    SqlStatement set(g_pDB, "UPDATE ContactList SET name=?, province='外星省', city='火星市', sex='未知', "
                            "conIndusty='采矿', birthDay='去年春天', specialDay='2020/1/5', boolDef1=NULL, "
                            "txtDef2='关掉的值', mark=? WHERE rowid=?");
    set.bind(1, longName).bind(2, QString(150, QLatin1Char('m'))).bind(3, static_cast<int64_t>(rowid));
    ASSERT_EQ(set.exec(), SQLITE_OK);
    const auto before = Row(rowid);

    EXPECT_EQ(EditRow(rowid,
                      [&](QDialog& dialog) {
                          EXPECT_EQ(Child<QComboBox>(dialog, "21041")->currentText(), "外星省");
                          EXPECT_EQ(Child<QComboBox>(dialog, "1041")->currentText(), "火星市");
                          EXPECT_EQ(Child<QComboBox>(dialog, "21040")->currentText(), "未知");
                          EXPECT_EQ(Child<QComboBox>(dialog, "1043")->currentText(), "采矿");
                          // The birthday text cannot be read as a date, so the picker shows none.
                          EXPECT_FALSE(Child<OptionalDateEdit>(dialog, "21008")->hasDate());
                          // "2020/1/5" is read as 5 January 2020.
                          EXPECT_EQ(Child<OptionalDateEdit>(dialog, "21009")->date(), QDate(2020, 1, 5));
                          // Longer than the limits, yet whole; typing adds nothing.
                          auto* name = Child<QLineEdit>(dialog, "1004");
                          EXPECT_EQ(name->text(), longName);
                          // end(false) moves the cursor to the end without selecting, so the typed
                          // "x" would append if anything were allowed in.
                          name->end(false);
                          Type(name, QStringLiteral("x"));
                          EXPECT_EQ(name->text(), longName);
                      }),
              1003);
    auto after = Row(rowid);
    // firstLetter comes back empty after the save. It is copied from `before` so the loop compares
    // only the other columns.
    EXPECT_EQ(after.at("firstLetter"), "");
    after["firstLetter"] = before.at("firstLetter");
    // An empty column may come back empty rather than NULL; nothing else changes.
    for (const auto& [column, value] : before)
        EXPECT_EQ(after.at(column) == "<null>" ? "" : after.at(column), value == "<null>" ? "" : value)
            << column;
}

TEST_F(ContactEditor, UserInputIsCutToTheLimit) {
    CDlgContactInfo dialog;
    auto* name = Child<QLineEdit>(dialog, "1004");
    // 300 characters pasted into an empty name box; only the first 10 remain.
    QApplication::clipboard()->setText(QString(300, QLatin1Char('p')));
    name->paste();
    EXPECT_EQ(name->text(), QString(10, QLatin1Char('p')));
    name->clear();
    Type(name, QStringLiteral("abcdefghijklmno"));
    // Typing 15 letters keeps the first 10.
    EXPECT_EQ(name->text(), "abcdefghij");
    // Pasting into the middle keeps both ends and only what fits.
    name->setText(QStringLiteral("abcdef"));
    name->setCursorPosition(3);
    QApplication::clipboard()->setText(QStringLiteral("123456789"));
    name->paste();
    // "abc", the first four pasted digits and "def" make exactly the limit of 10.
    EXPECT_EQ(name->text(), "abc1234def");
    auto* mobile = Child<QLineEdit>(dialog, "1006");
    Type(mobile, QString(20, QLatin1Char('1')));
    // The mobile box stops at 16 characters.
    EXPECT_EQ(mobile->text().size(), 16);
    auto* mark = Child<QPlainTextEdit>(dialog, "1017");
    mark->setFocus();
    QApplication::clipboard()->setText(QString(300, QLatin1Char('m')));
    mark->paste();
    // The mark box stops at 100 characters.
    EXPECT_EQ(mark->toPlainText().size(), 100);
    auto* text = Child<QLineEdit>(dialog, "21");
    QApplication::clipboard()->setText(QString(300, QLatin1Char('t')));
    text->paste();
    // Box "21" stops at 250 characters.
    EXPECT_EQ(text->text().size(), 250);
}

// Typed past its limit, every limited box of the editor keeps what fits and
// says why at once: a tip under the box gives the limit, which its tool tip
// gives too.
TEST_F(ContactEditor, TypingPastALimitSaysTheLimit) {
    // The English interface, so the tip can be compared with English text.
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    {
        CDlgContactInfo dialog;
        dialog.show();
        auto* name = Child<QLineEdit>(dialog, "1004");
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClicks(name, QStringLiteral("Anna Friend"));
        // "Anna Friend" has 11 characters, so the last one is dropped.
        EXPECT_EQ(name->text(), "Anna Frien");
        auto* tip = name->findChild<QLabel*>(QLatin1String(kInputLimitTipName));
        ASSERT_TRUE(tip);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->text(), "This field holds at most 10 characters.");
        // The tool tip carries the same text as the tip label.
        EXPECT_EQ(name->toolTip(), tip->text());

        // Control name and limit of every limited box. "21" is a plain-text edit reached on the
        // tab widget's second page.
        const std::pair<const char*, int> limits[] = {
            {"1006", 16}, {"1005", 10}, {"1008", 30},  {"1007", 30}, {"1009", 12},
            {"1010", 50}, {"1011", 20}, {"1012", 10},  {"1013", 10}, {"51030", 30},
            {"1014", 20}, {"1016", 20}, {"1017", 100}, {"21", 250},
        };
        for (const auto& [id, limit] : limits) {
            SCOPED_TRACE(id);
            QWidget* box = Child<QWidget>(dialog, id);
            if (QString::fromLatin1(id) == "21")
                Child<QTabWidget>(dialog, "41021")->setCurrentIndex(1);
            // Digits: the mobile number's box takes nothing else.
            const QString full(limit, QLatin1Char('1'));
            QTest::mouseClick(box, Qt::LeftButton);
            if (auto* line = qobject_cast<QLineEdit*>(box)) {
                // The box is filled to exactly its limit with setText, not by typing, so no tip
                // exists yet, as the next check shows.
                line->setText(full);
                line->end(false);
            } else {
                auto* text = static_cast<QPlainTextEdit*>(box);
                text->setPlainText(full);
                text->moveCursor(QTextCursor::End);
            }
            EXPECT_EQ(box->findChild<QLabel*>(QLatin1String(kInputLimitTipName)), nullptr);
            // One key past the limit: the text stays as it was and the tip appears.
            QTest::keyClick(box, Qt::Key_1);
            const QString kept = qobject_cast<QLineEdit*>(box)
                                     ? static_cast<QLineEdit*>(box)->text()
                                     : static_cast<QPlainTextEdit*>(box)->toPlainText();
            EXPECT_EQ(kept, full);
            auto* shown = box->findChild<QLabel*>(QLatin1String(kInputLimitTipName));
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->isVisible());
            // The tip states the box's own limit, e.g. 16 for the mobile box.
            EXPECT_EQ(shown->text(), QStringLiteral("This field holds at most %1 characters.").arg(limit));
        }
    }
    // Back to Chinese for later tests; this line is skipped if an assert above ends the test.
    SetUiLanguage(kLangChinese);
}

TEST_F(ContactEditor, AMaskedNumberIsNeverWrittenBack) {
    struct Case {
        const char* who;
        QStringList rights;
        QString shown;
    };
    // An operator's rights: "OP" followed by twenty "1" entries, so right 16 is among those set.
    QStringList operatorWith16(21, QStringLiteral("1"));
    operatorWith16[0] = QStringLiteral("OP");
    const Case cases[] = {
        {"administrator", {QStringLiteral("AD")}, QStringLiteral("13800000002")},
        {"operator with right 16", operatorWith16, QStringLiteral("138****0002")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        g_pLoginRights = std::make_unique<QStringList>(c.rights);
        const qint64 rowid = FixtureRowid("13800000002", 3);
        QString shown;
        EXPECT_EQ(EditRow(rowid,
                          [&](QDialog& dialog) {
                              shown = Child<QLineEdit>(dialog, "1006")->text();
                              // Only another field changes, so the masked text in the mobile box
                              // goes through the save untouched.
                              Fill(dialog, {{"1005", QStringLiteral("9")}});
                          }),
                  1003);
        EXPECT_EQ(shown, c.shown);
        // For both users the stored number is still the full one.
        EXPECT_EQ(Row(rowid).at("mobileNum"), "13800000002");
    }
    // A number typed over the masked one is saved as typed.
    const qint64 rowid = FixtureRowid("13800000002", 3);
    EXPECT_EQ(EditRow(rowid,
                      [&](QDialog& dialog) {
                          auto* mobile = Child<QLineEdit>(dialog, "1006");
                          mobile->selectAll();
                          // The masked number is selected and replaced by typing.
                          Type(mobile, QStringLiteral("13600000000"));
                      }),
              1003);
    EXPECT_EQ(Row(rowid).at("mobileNum"), "13600000000");
}

TEST_F(ContactEditor, DateSwitchesNeedADateAndANumberAndKeepTheAnswer) {
    struct Case {
        const char* what;
        const char* box;
        const char* picker;
        QDate date;
        QString mobile;
        int answer;
        // String id of the one box expected, 0 when no box is expected.
        int message; // 0 = none
        // Whether the tick box stays ticked after the click.
        bool stays;
    };
    const Case cases[] = {
        {"birthday without a date", "31007", "21008", QDate(), QStringLiteral("13700000009"), 1003, 182,
         false},
        {"special day without a date", "31008", "21009", QDate(), QStringLiteral("13700000009"), 1003, 181,
         false},
        {"without a number", "31007", "21008", QDate(1990, 5, 6), QString(), 1003, 183, false},
        {"stored", "31007", "21008", QDate(1990, 5, 6), QStringLiteral("13700000009"), 1003, 0, true},
        {"cancelled", "31008", "21009", QDate(1990, 5, 6), QStringLiteral("13700000009"), IDCANCEL, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes.clear();
        QString asked;
        // Records the title of a CDlgAutoSend, or "?" for any other dialog, and answers with the
        // case's result.
        SetModalRunner([&](QDialog& dialog) {
            auto* autoSend = qobject_cast<CDlgAutoSend*>(&dialog);
            asked = autoSend ? autoSend->windowTitle() : QStringLiteral("?");
            return c.answer;
        });
        CDlgContactInfo dialog;
        Fill(dialog, {{"1006", c.mobile}});
        if (c.date.isValid())
            Child<OptionalDateEdit>(dialog, c.picker)->pickDate(c.date);
        // Clicks the date's tick box itself.
        Click(dialog, c.box);
        // Only the "stored" case keeps the tick. A missing date or number, or a cancelled
        // auto-send dialog, leaves it unticked.
        EXPECT_EQ(Child<QCheckBox>(dialog, c.box)->isChecked(), c.stays);
        EXPECT_EQ(m_boxes.texts(), c.message ? QStringList{LoadStr(c.message)} : QStringList());
        // The auto-send dialog opens exactly when no box is shown, so a missing date or number
        // never reaches it.
        EXPECT_EQ(asked.isEmpty(), c.message != 0);
    }
}

// A date box submits greetings when ticked and is not kept with the
// contact; resting the mouse on it says so, in the user's language.
TEST_F(ContactEditor, TheDateBoxesSayTheyAreNotKeptWithTheContact) {
    struct Restore {
        // The destructor puts Chinese back even if the test leaves early.
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        int language;
        const char* starts;
    } cases[] = {{kLangChinese, "勾选后即为该联系人提交"}, {kLangEnglish, "Ticking submits timed messages"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetUiLanguage(c.language);
        CDlgContactInfo dialog;
        for (const char* id : {"31007", "31008"}) {
            const QString tip = Child<QCheckBox>(dialog, id)->toolTip();
            EXPECT_TRUE(tip.startsWith(QString::fromUtf8(c.starts))) << id << " " << tip.toStdString();
            // The tip contains Chinese exactly when the interface is Chinese.
            EXPECT_EQ(HasChinese(tip), c.language == kLangChinese) << id;
        }
    }
}

TEST_F(ContactEditor, ListsAreSortedAndAOneCityProvinceChoosesItsCity) {
    // Adds two cities to a third province, next to the fixture's provinces with one and two
    // cities.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "INSERT INTO CityInfo VALUES('安徽省','合肥市'),('安徽省','芜湖市')"),
              SQLITE_OK);
    CDlgContactInfo dialog;
    // Collects item data rather than the shown text.
    auto items = [](QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemData(i).toString();
        return out;
    };
    auto* sex = Child<QComboBox>(dialog, "21040");
    EXPECT_EQ(items(sex), (QStringList{"男", "女"}));
    // No sex is chosen for a new contact.
    EXPECT_EQ(sex->currentIndex(), -1);
    auto* province = Child<QComboBox>(dialog, "21041");
    EXPECT_EQ(items(province), (QStringList{"安徽省", "两城省", "一城省"}));
    auto* industry = Child<QComboBox>(dialog, "1043");
    // 31 industries, with "其它" last.
    EXPECT_EQ(industry->count(), 31);
    EXPECT_EQ(industry->itemText(30), "其它");
    auto* city = Child<QComboBox>(dialog, "1041");
    province->setCurrentIndex(province->findData(QStringLiteral("一城省")));
    // Choosing a province with a single city selects that city at once.
    EXPECT_EQ(city->currentText(), "独城市");
    province->setCurrentIndex(province->findData(QStringLiteral("安徽省")));
    EXPECT_EQ(items(city), (QStringList{"合肥市", "芜湖市"}));
    // With two cities to choose from, none is selected.
    EXPECT_EQ(city->currentIndex(), -1);
}

TEST_F(ContactEditor, UserFieldsStoreYesNoAndDatesAsText) {
    // Switches on field 33 named "入会" and field 6 named "电话号". The label "1144" must then show
    // "电话号:".
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "UPDATE fieldDisplay SET name='入会', inUse=1 WHERE fieldID=33;"
                      "UPDATE fieldDisplay SET name='电话号', inUse=1 WHERE fieldID=6;"),
              SQLITE_OK);
    struct Case {
        const char* what;
        int clicks;     // on the yes/no field 31
        QDate joined;   // field 33
        QDate birthday; // the birthday picker
        const char* boolDef1;
        const char* dateDef1;
        const char* birthDay;
    };
    // An untouched yes/no field is saved as "否", ticking saves "是", and ticking twice returns to
    // "否". Picked dates are saved as yyyy-MM-dd text, and unpicked ones as empty text.
    const Case cases[] = {
        {"untouched", 0, QDate(), QDate(), "否", "", ""},
        {"ticked", 1, QDate(2021, 3, 4), QDate(1990, 12, 1), "是", "2021-03-04", "1990-12-01"},
        {"ticked and unticked", 2, QDate(), QDate(), "否", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the row a previous case saved, so FixtureRowid finds only this case's row.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM ContactList WHERE mobileNum='13700000009'"),
                  SQLITE_OK);
        CDlgContactInfo dialog;
        EXPECT_EQ(Child<QLabel>(dialog, "1144")->text(), "电话号:");
        Fill(dialog, {{"1006", QStringLiteral("13700000009")}});
        TickGroup(dialog, 4);
        // Each click toggles the yes/no box, so two clicks leave it as it was.
        for (int i = 0; i < c.clicks; ++i)
            Click(dialog, "31");
        if (c.joined.isValid())
            Child<OptionalDateEdit>(dialog, "33")->pickDate(c.joined);
        if (c.birthday.isValid())
            Child<OptionalDateEdit>(dialog, "21008")->pickDate(c.birthday);
        Click(dialog, "1");
        ASSERT_EQ(dialog.result(), 1003);
        const auto row = Row(FixtureRowid("13700000009", 4));
        EXPECT_EQ(row.at("boolDef1"), c.boolDef1);
        EXPECT_EQ(row.at("dateDef1"), c.dateDef1);
        EXPECT_EQ(row.at("birthDay"), c.birthDay);
        // Untouched date and hidden text fields are saved empty rather than NULL.
        EXPECT_EQ(row.at("specialDay"), "");
        EXPECT_EQ(row.at("txtDef2"), "");
    }
}

TEST_F(ContactEditor, ARecordWithoutGroupsIsSavedAsANewContact) {
    CONTACTINFO record;
    record.name = QStringLiteral("来自短信");
    record.mobileNum = QStringLiteral("13700000009");
    CDlgContactInfo dialog(record);
    // A record without groups has the preset group 3 ticked.
    dialog.SetPresetGroup(3);
    EXPECT_EQ(TickedGroups(dialog), (std::vector<int>{3}));
    EXPECT_EQ(Child<QLineEdit>(dialog, "1004")->text(), "来自短信");
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    EXPECT_EQ(Row(FixtureRowid("13700000009", 3)).at("name"), "来自短信");
    // perNO 10, the same number a new contact got in the first test.
    EXPECT_EQ(Row(FixtureRowid("13700000009", 3)).at("perNO"), "10");
}

} // namespace
