// The field switcher and the column order dialog, driven as a user would.
#include "core/app_globals.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/add_field_dialog.h"
#include "gui/contacts/alter_field_order_dialog.h"
#include "platform/ini.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ContactFields : public ContactsFixtureTest {
protected:
    // The account ini is pointed into the fixture folder, so greeting-switch writes land in a
    // throwaway file. TearDown puts the global back.
    void SetUp() override {
        ContactsFixtureTest::SetUp();
        m_savedAccountIni = g_strAccountIni;
        g_strAccountIni = m_folder->file(QStringLiteral("10001.ini"));
    }
    void TearDown() override {
        g_strAccountIni = m_savedAccountIni;
        ContactsFixtureTest::TearDown();
    }
    // The "-" default tells an absent key apart from a written "0" or "1".
    static QString AutoSend3() {
        return ini::ReadString(g_strAccountIni, QStringLiteral("DateMSG"), QStringLiteral("AutoSend3"),
                               QStringLiteral("-"));
    }
    static QString Column(int fieldId, const char* column) {
        SqlStatement st(g_pDB, std::string("SELECT ") + column + " FROM fieldDisplay WHERE fieldID=?");
        st.bind(1, fieldId);
        return st.step() == SQLITE_ROW ? st.qtext(0) : QStringLiteral("<none>");
    }
    static int RowOf(QTableWidget* list, int fieldId) {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->data(Qt::UserRole).toInt() == fieldId)
                return row;
        // Throwing ends the test with an error instead of using a bad row index.
        throw std::runtime_error("field not listed");
    }
    // Clicks the name cell, types, presses Enter.
    static void Rename(CDlgAddField& dialog, int fieldId, const QString& text) {
        QTableWidget* list = Child<QTableWidget>(dialog, "1014");
        // Emitting the click on the column-2 cell opens the "renameEdit" line edit, as a user's
        // click would.
        emit list->cellClicked(RowOf(list, fieldId), 2);
        QLineEdit* edit = Child<QLineEdit>(dialog, "renameEdit");
        edit->clear();
        Type(edit, text);
        SendKey(edit, Qt::Key_Return);
        // The box goes away once control is back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void Tick(CDlgAddField& dialog, int fieldId, bool on) {
        QTableWidget* list = Child<QTableWidget>(dialog, "1014");
        list->item(RowOf(list, fieldId), 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    MessageBoxRecorder m_boxes;
    QString m_savedAccountIni;
};

TEST_F(ContactFields, ListShowsTheSwitchableFields) {
    CDlgAddField dialog;
    QTableWidget* list = Child<QTableWidget>(dialog, "1014");
    // Ids 5 to 34 are 30 fields. Leaving out 8, 14, 15, 17 and 19 gives 25 rows.
    EXPECT_EQ(list->rowCount(), 25); // 5..34 without 8, 14, 15, 17, 19
    const int hobby = RowOf(list, 21);
    EXPECT_EQ(list->item(hobby, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(hobby, 1)->text(), "文本");
    EXPECT_EQ(list->item(hobby, 2)->text(), "爱好");
    EXPECT_EQ(list->item(RowOf(list, 22), 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(RowOf(list, 31), 1)->text(), "是/否");
    EXPECT_EQ(list->item(RowOf(list, 33), 1)->text(), "日期");
    EXPECT_TRUE(ShownTexts(dialog).contains("名称 (单击两次修改)"));
}

TEST_F(ContactFields, Field33SwitchesTheDateGreeting) {
    // The ini is preset to "1" so each round shows whether the save rewrote it.
    ini::WriteString(g_strAccountIni, QStringLiteral("DateMSG"), QStringLiteral("AutoSend3"),
                     QStringLiteral("1"));
    {
        CDlgAddField dialog;
        Tick(dialog, 33, true);
        Click(dialog, "1");
        ASSERT_EQ(dialog.result(), 1003);
    }
    EXPECT_EQ(Column(33, "isVisible"), "1");
    EXPECT_EQ(AutoSend3(), "1");
    {
        CDlgAddField dialog;
        Tick(dialog, 33, false);
        Click(dialog, "1");
        ASSERT_EQ(dialog.result(), 1003);
    }
    // Unticking 33 clears both inUse and isVisible, and the greeting switch becomes "0".
    EXPECT_EQ(Column(33, "inUse"), "0");
    EXPECT_EQ(Column(33, "isVisible"), "0");
    EXPECT_EQ(AutoSend3(), "0");
    {
        // The ini is reset to "1" first, so the final "1" comes from ticking 33 again.
        ini::WriteString(g_strAccountIni, QStringLiteral("DateMSG"), QStringLiteral("AutoSend3"),
                         QStringLiteral("1"));
        CDlgAddField dialog;
        Tick(dialog, 33, true);
        Click(dialog, "1");
    }
    EXPECT_EQ(Column(33, "isVisible"), "1");
    EXPECT_EQ(AutoSend3(), "1");
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(ContactFields, RenameChecks) {
    const struct {
        const char* typed;
        const char* shown; // "" when the name is taken
        const char* name;  // the cell afterwards
    } cases[] = {
        {"城市", "字段名称已存在", "自定义文本3"},  {"EMail", "字段名称已存在", "自定义文本3"},
        {"   ", "字段名称不能为空", "自定义文本3"}, {"爱好", "字段名称不能重复", "自定义文本3"},
        {"  O'Brien \"q\" ", "", "O'Brien \"q\""},
    };
    // Each case uses a fresh dialog, so a rejected name never carries over. Field 23 starts as
    // "自定义文本3".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_boxes.clear();
        CDlgAddField dialog;
        Rename(dialog, 23, QString::fromUtf8(c.typed));
        const QStringList shown = m_boxes.texts();
        // A non-empty shown means exactly that one box. An empty one means no box at all, and the
        // cell takes the trimmed text.
        if (*c.shown)
            EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.shown)});
        else
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        QTableWidget* list = Child<QTableWidget>(dialog, "1014");
        EXPECT_EQ(list->item(RowOf(list, 23), 2)->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(dialog.findChild<QLineEdit*>("renameEdit"), nullptr);
    }

    // The accepted name is stored as typed (trimmed), quotes and all.
    CDlgAddField dialog;
    Rename(dialog, 23, QStringLiteral("O'Brien \"q\""));
    Tick(dialog, 23, true);
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    EXPECT_EQ(Column(23, "name"), "O'Brien \"q\"");
    EXPECT_EQ(Column(23, "inUse"), "1");
}

// In English the fields the program named show their English names, while
// the database keeps the names as stored: a name confirmed unchanged stays
// stored as it was, a new one is stored as typed.
TEST_F(ContactFields, ProgramNamesShowInEnglishAndStayStoredAsTheyWere) {
    // Restore is declared before the assert, so Chinese is restored even if switching to English
    // fails.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    CDlgAddField dialog;
    QTableWidget* list = Child<QTableWidget>(dialog, "1014");
    EXPECT_EQ(list->item(RowOf(list, 5), 2)->text(), "Special date");
    EXPECT_EQ(list->item(RowOf(list, 21), 2)->text(), Q("爱好"));
    // Confirming the displayed English name unchanged must not replace the stored Chinese name, as
    // the check on field 5 below shows.
    Rename(dialog, 5, QStringLiteral("Special date"));
    Rename(dialog, 23, QStringLiteral("Anniversary"));
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    EXPECT_EQ(Column(5, "name"), Q("特殊日期"));
    EXPECT_EQ(Column(23, "name"), "Anniversary");
}

TEST_F(ContactFields, EscDropsTheEditAndCancelStoresNothing) {
    CDlgAddField dialog;
    QTableWidget* list = Child<QTableWidget>(dialog, "1014");
    emit list->cellClicked(RowOf(list, 21), 2);
    QLineEdit* edit = Child<QLineEdit>(dialog, "renameEdit");
    Type(edit, QStringLiteral("x"));
    // Escape drops the typed "x": the cell keeps "爱好" and the dialog stays open.
    SendKey(edit, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("renameEdit"), nullptr);
    EXPECT_EQ(dialog.result(), kStayedOpen);
    EXPECT_EQ(list->item(RowOf(list, 21), 2)->text(), "爱好");

    Tick(dialog, 21, false);
    // Clicking "2" ends the dialog with result 2, and the untick of 21 is not stored.
    Click(dialog, "2");
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(Column(21, "inUse"), "1");
}

TEST_F(ContactFields, FailedSaveStaysOpenAndWritesNoGreetingSwitch) {
    // The trigger aborts any update that sets name to 'FAIL', which makes the save fail.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail_field BEFORE UPDATE ON fieldDisplay WHEN NEW.name='FAIL'"
                      " BEGIN SELECT RAISE(ABORT, 'x'); END"),
              SQLITE_OK);
    CDlgAddField dialog;
    Tick(dialog, 33, false);
    Rename(dialog, 34, QStringLiteral("FAIL"));
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), kStayedOpen);
    EXPECT_EQ(m_boxes.texts(), QStringList{"保存字段设置失败"});
    // The ini key was never written, so the greeting switch is changed only after the database
    // save succeeds.
    EXPECT_EQ(AutoSend3(), "-");
    EXPECT_EQ(Column(34, "name"), "自定义日期2");

    // Fixed, the same dialog saves.
    m_boxes.clear();
    Rename(dialog, 34, QStringLiteral("纪念日"));
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    EXPECT_EQ(Column(34, "name"), "纪念日");
    // The untick of 33 made in the failed attempt is still pending in this dialog, so the
    // successful save writes "0".
    EXPECT_EQ(AutoSend3(), "0");
}

// ---------------------------------------------------------------- column order

QStringList Names(QListWidget* list) {
    // Collects the item texts in list order, which is the order later compared with the stored
    // indexField order.
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

bool Enabled(QWidget& dialog, const char* id) {
    return Child<QPushButton>(dialog, id)->isEnabled();
}

TEST_F(ContactFields, HideAllKeepsNameAndMobile) {
    CDlgAlterFieldOrder dialog;
    QListWidget* visible = Child<QListWidget>(dialog, "1014");
    QListWidget* hidden = Child<QListWidget>(dialog, "1015");
    EXPECT_EQ(visible->count(), 22); // the twenty fixed fields, 爱好 and 会员
    EXPECT_EQ(hidden->count(), 0);
    EXPECT_FALSE(Enabled(dialog, "31013"));
    EXPECT_FALSE(Enabled(dialog, "1010"));

    // Hiding all leaves 姓名 and 手机或小灵通 visible, so 22 - 2 = 20 fields move to the hidden list.
    Click(dialog, "21012");
    EXPECT_EQ(Names(visible), (QStringList{"姓名", "手机或小灵通"}));
    EXPECT_EQ(hidden->count(), 20);
    EXPECT_FALSE(Enabled(dialog, "21011"));
    EXPECT_FALSE(Enabled(dialog, "21012"));
    EXPECT_TRUE(Enabled(dialog, "1010"));

    // The two can never be hidden, one at a time either.
    visible->setCurrentRow(1);
    EXPECT_FALSE(Enabled(dialog, "21011"));
    // OnHideOne is called directly, past the disabled button, to show the method itself refuses to
    // hide these two.
    dialog.OnHideOne();
    EXPECT_EQ(visible->count(), 2);

    // Hidden fields are appended in the order they were hidden, so 会员 is last.
    hidden->setCurrentRow(hidden->count() - 1); // 会员
    EXPECT_TRUE(Enabled(dialog, "31013"));
    Click(dialog, "31013");
    EXPECT_EQ(Names(visible).last(), "会员");
    EXPECT_TRUE(Enabled(dialog, "21012"));
    Click(dialog, "1010");
    EXPECT_EQ(hidden->count(), 0);
    EXPECT_EQ(visible->count(), 22);
}

TEST_F(ContactFields, SavedOrderIsTheListOrder) {
    CDlgAlterFieldOrder dialog;
    QListWidget* visible = Child<QListWidget>(dialog, "1014");
    // Up and down keep the field selected and stop at the ends.
    visible->setCurrentRow(0);
    EXPECT_FALSE(Enabled(dialog, "1003"));
    // Each click moves the selected field down one row, and the selection follows it: 0 to 1 to 2.
    Click(dialog, "21004");
    Click(dialog, "21004");
    EXPECT_EQ(visible->currentRow(), 2);
    EXPECT_EQ(visible->item(2)->text(), "姓名");
    Click(dialog, "1003");
    EXPECT_EQ(visible->item(1)->text(), "姓名");
    visible->setCurrentRow(visible->count() - 1);
    EXPECT_FALSE(Enabled(dialog, "21004"));
    // The check at the end shows the last visible field is field 31.
    Click(dialog, "21011"); // hide the last one
    const QStringList order = Names(visible);
    Click(dialog, "1");
    ASSERT_EQ(dialog.result(), 1003);

    SqlStatement st(
        g_pDB, "SELECT name,indexField FROM fieldDisplay WHERE inUse=1 AND isVisible=1 ORDER BY indexField");
    QStringList stored;
    int index = 0;
    while (st.step() == SQLITE_ROW) {
        stored << st.qtext(0);
        // Saved indexField values run 0, 1, 2 and so on with no gaps, in the visible list's order.
        EXPECT_EQ(st.int64(1), index++);
    }
    EXPECT_EQ(stored, order);
    EXPECT_EQ(Column(31, "isVisible"), "0");
}

TEST_F(ContactFields, FailedOrderSaveStaysOpen) {
    // The trigger aborts any update that sets isVisible to 0, so the hide-all in this save fails.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail_order BEFORE UPDATE ON fieldDisplay WHEN NEW.isVisible=0"
                      " BEGIN SELECT RAISE(ABORT, 'x'); END"),
              SQLITE_OK);
    CDlgAlterFieldOrder dialog;
    QListWidget* visible = Child<QListWidget>(dialog, "1014");
    visible->setCurrentRow(0);
    Click(dialog, "21004");
    Click(dialog, "21012");
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), kStayedOpen);
    EXPECT_EQ(m_boxes.texts(), QStringList{"保存字段设置失败"});
    // Neither field 1's index nor field 6's visibility changes, so no part of the failed save is
    // stored.
    EXPECT_EQ(Column(1, "indexField"), "0");
    EXPECT_EQ(Column(6, "isVisible"), "1");
}

// ---------------------------------------------------------------- screenshots

class ContactFieldsScreenshots : public ContactFields {};

TEST_F(ContactFieldsScreenshots, AddField) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgAddField dialog;
        // The dialog is sized to at least 420x440 so the whole table fits in the grab.
        dialog.resize(dialog.sizeHint().expandedTo(QSize(420, 440)));
        dialog.show();
        ASSERT_TRUE(dialog.grab().save(path("contact-fields.png")));
        CDlgAlterFieldOrder order;
        order.show();
        ASSERT_TRUE(order.grab().save(path("contact-field-order.png")));
    });
}

} // namespace
