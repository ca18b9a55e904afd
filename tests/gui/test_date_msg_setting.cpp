// The date-message settings: which keys OK writes and in which form, that a
// ticked message without a text writes nothing at all, when OK may be
// pressed, the user date fields' captions, and where an inserted field goes.
#include "automation/date_messages.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/date_msg_setting_dialog.h"
#include "gui/widgets/rich_edit.h"
#include "platform/ini.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Tests the date-message settings dialog by building it over a vector of DATEMSGVALUE, driving its
// controls by object name, pressing OK and reading the account ini's DateMSG section back. The
// fixture points g_strAccountIni at a fresh file in the test's program folder and records message
// boxes as text instead of showing them; TearDown restores both in reverse order. UseField edits
// the fieldDisplay table before a dialog is built, because the titles and enablement of groups 3
// and 4 follow fields 33 and 34. kMissing is the default key() returns, so an absent key is told
// apart from an empty value.
const QString kMissing = QStringLiteral("<missing>");
// The exact text expected on the note label of a group whose user field is not in use; it is
// compared whole, so any change to the string table entry must change it here too.
const QString kUnused = QStringLiteral("----未启用,请先在软件主界面\"新增字段\"中启用后再设置");

// The controls of group N (1-4) by their ids.
struct GroupIds {
    const char* autoSend;
    const char* content;
    const char* sendTime;
    const char* preDays;
};
// Indexed by group - 1; each row holds, in the struct's order, the object names of the tick box,
// the content edit, the send-time edit and the days-before spin box of groups 1 to 4. The names
// follow no pattern, so they are listed rather than computed.
const GroupIds kGroups[] = {{"31015", "1012", "1019", "1014"},
                            {"21016", "21013", "1020", "31017"},
                            {"21018", "51021", "61022", "1023"},
                            {"21024", "41025", "61029", "61030"}};

// Builds one message from UTF-8 literals, with `on` as the autoSend flag. Empty preDays or
// sendTime strings test what OK writes for missing values: an empty send time comes back as
// 00:00:00 and empty days as 0.
DATEMSGVALUE Message(const char* name, int on, const char* preDays, const char* sendTime,
                     const char* content) {
    DATEMSGVALUE v;
    v.name = QString::fromUtf8(name);
    v.autoSend = on;
    v.preDays = QString::fromUtf8(preDays);
    v.sendTime = QString::fromUtf8(sendTime);
    v.content = QString::fromUtf8(content);
    return v;
}

// Each test gets its own program folder, account ini and message-box recorder, so no file or box
// leaks from one test into the next.
class DateMsgSetting : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The global is saved so TearDown can put it back for tests outside this fixture.
        m_savedIni = g_strAccountIni;
        g_strAccountIni = m_folder->file(QStringLiteral("SN0001.ini"));
        // Every message box the dialog raises while this recorder lives is captured; tests compare
        // the whole list, so an extra box fails as surely as a wrong one.
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void TearDown() override {
        // The recorder goes first and the ini path is restored after it, the reverse of SetUp.
        m_boxes.reset();
        g_strAccountIni = m_savedIni;
        ProgramFolderTest::TearDown();
    }

    // Must run before the dialog is constructed, since the dialog reads the field's name and inUse
    // flag when it opens. ASSERT_EQ in a void helper only returns from the helper; the test itself
    // carries on.
    static void UseField(int fieldID, const char* name, bool inUse) {
        SqlStatement st(g_pDB, "UPDATE fieldDisplay SET name=?, inUse=? WHERE fieldID=?");
        st.bind(1, QString::fromUtf8(name)).bind(2, inUse ? 1 : 0).bind(3, fieldID);
        ASSERT_EQ(st.exec(), SQLITE_OK);
    }
    QString key(const QString& name) const {
        // Reads one key of the DateMSG section, or kMissing when the key is not in the file at
        // all.
        return ini::ReadString(g_strAccountIni, "DateMSG", name, kMissing);
    }
    QByteArray iniBytes() const {
        // Raw bytes, so a test can prove the file untouched down to its CRLF line endings and its
        // other sections; an unreadable file gives an empty array.
        QFile f(g_strAccountIni);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Tick(QWidget& d, int group, bool on) {
        // Group is 1-based. Changing the check state this way drives the same enablement updates a
        // click does, as the enablement test shows.
        Child<QCheckBox>(d, kGroups[group - 1].autoSend)->setChecked(on);
    }
    static MyRichEditCtrl* Content(QWidget& d, int group) {
        return Child<MyRichEditCtrl>(d, kGroups[group - 1].content);
    }
    static QPushButton* Ok(QWidget& d) { return Child<QPushButton>(d, "1"); }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    QString m_savedIni;
};

// Group 1 is on with padded text, group 2 is off but keeps its text and days, group 3 is ticked
// and filled through the controls, group 4 is all empty; OK must write all twenty keys in the
// forms listed below.
TEST_F(DateMsgSetting, OkWritesEveryKeyOfAllFourMessages) {
    // Field 33 must be in use, or group 3's tick box would stay disabled and Tick would change
    // nothing.
    UseField(33, "结婚纪念日", true);
    // Set beforehand and read again at the end, proving that saving the date messages leaves this
    // SysSetting key as it was.
    ini::WriteString(g_strAccountIni, "SysSetting", "Auto1", "1");
    std::vector<DATEMSGVALUE> list = {Message("birthDay", 1, "3", "08:30:00", "  生日快乐<%姓名%>  \n"),
                                      Message("specialDay", 0, "7", "", "kept while off"),
                                      Message("dateDef1", 0, "", "", ""), Message("dateDef2", 0, "", "", "")};
    CDlgDateMSGSetting dialog(&list, nullptr);
    Tick(dialog, 3, true);
    // The seconds are dropped on save: 21:05:42 is written as SendTime3=21:05:00.
    Child<QTimeEdit>(dialog, kGroups[2].sendTime)->setTime(QTime(21, 5, 42));
    Child<QSpinBox>(dialog, kGroups[2].preDays)->setValue(12);
    Content(dialog, 3)->setPlainText(QStringLiteral("周年快乐"));
    Ok(dialog)->click();

    // Exactly one message box, with string 165, and nothing else.
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(165)});
    EXPECT_EQ(dialog.result(), 1003);
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"Name1", "birthDay"},
        {"AutoSend1", "1"},
        {"PreDays1", "3"},
        {"SendTime1", "08:30:00"},
        {"Content1", "生日快乐<%姓名%>"},
        {"Name2", "specialDay"},
        {"AutoSend2", "0"},
        {"PreDays2", "7"},
        {"SendTime2", "00:00:00"},
        {"Content2", "kept while off"},
        {"Name3", "dateDef1"},
        {"AutoSend3", "1"},
        {"PreDays3", "12"},
        {"SendTime3", "21:05:00"},
        {"Content3", "周年快乐"},
        {"Name4", "dateDef2"},
        {"AutoSend4", "0"},
        {"PreDays4", "0"},
        {"SendTime4", "00:00:00"},
        {"Content4", ""},
    };
    // Each mismatch is reported with its key name.
    for (const auto& e : expected)
        EXPECT_EQ(key(QLatin1String(e.key)), QString::fromUtf8(e.value)) << e.key;
    // The second argument list omits the default, so this relies on ReadString's own default for a
    // missing key.
    EXPECT_EQ(ini::ReadString(g_strAccountIni, "SysSetting", "Auto1"), "1");
    // The window's list is the window's to reload.
    EXPECT_EQ(list[0].content, QStringLiteral("  生日快乐<%姓名%>  \n"));
}

// Each case restores the same ini bytes, ticks all four groups with text "x" except one left
// blank, presses OK, and expects one message, the dialog still open and the file byte for byte
// unchanged.
TEST_F(DateMsgSetting, NothingIsWrittenWhileATickedMessageHasNoText) {
    UseField(33, "结婚纪念日", true);
    UseField(34, "入职日", true);
    // CRLF endings and a second section make any rewrite of the file visible in the byte
    // comparison.
    const QByteArray before =
        "[DateMSG]\r\nName1=birthDay\r\nAutoSend1=0\r\nContent1=old\r\n[Other]\r\nk=v\r\n";
    const struct {
        const char* name;
        int emptyGroup; // 0: the file cannot be written
        // For groups 3 and 4 the message is built from the field name UseField gave, so the
        // expected text includes that name.
        QString shown;
    } cases[] = {
        {"birthday, blanks only", 1, LoadStr(191)},
        {"special day", 2, LoadStr(192)},
        {"user field 33", 3, QStringLiteral("结婚纪念日短信自动发送内容不能为空")},
        {"user field 34", 4, QStringLiteral("入职日短信自动发送内容不能为空")},
        {"read-only file", 0, QStringLiteral("设置文件无法写入:") + g_strAccountIni},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave a read-only file behind; removing it first lets writeFile create a
        // fresh, writable copy.
        QFile::remove(g_strAccountIni);
        m_folder->writeFile(QStringLiteral("SN0001.ini"), before);
        // With emptyGroup 0 no group matches, so every content is "x" and only the failed write
        // can stop the save; 0444 makes the file read-only for its owner too.
        if (c.emptyGroup == 0)
            ::chmod(QFile::encodeName(g_strAccountIni).constData(), 0444);
        // The recorder is cleared so each case's comparison sees only its own boxes.
        m_boxes->clear();
        std::vector<DATEMSGVALUE> list;
        CDlgDateMSGSetting dialog(&list, nullptr);
        // Every group ticked; only the one under test lacks a text, and it
        // is not the first one checked, so earlier groups would have been
        // written by a save that stops midway.
        for (int group = 1; group <= kDateMsgCount; ++group) {
            Tick(dialog, group, true);
            Content(dialog, group)
                ->setPlainText(group == c.emptyGroup ? QStringLiteral("  \n ") : QStringLiteral("x"));
        }
        Ok(dialog)->click();
        EXPECT_EQ(m_boxes->texts(), QStringList{c.shown});
        EXPECT_EQ(dialog.result(), kStayedOpen);
        // Equal bytes show that no key of any group, and no other section, was rewritten before
        // the failure was found.
        EXPECT_EQ(iniBytes(), before);
    }
}

TEST_F(DateMsgSetting, OkNeedsATickOrAMessageThatWasOn) {
    {
        // Four default messages, all off: neither OK nor the field combo may be used until
        // something is ticked.
        std::vector<DATEMSGVALUE> list(4);
        CDlgDateMSGSetting dialog(&list, nullptr);
        EXPECT_FALSE(Ok(dialog)->isEnabled());
        EXPECT_FALSE(Child<QComboBox>(dialog, "41043")->isEnabled());
        // Ticking group 2 enables OK, the combo and that group's content box; unticking it
        // disables them again.
        Tick(dialog, 2, true);
        EXPECT_TRUE(Ok(dialog)->isEnabled());
        EXPECT_TRUE(Child<QComboBox>(dialog, "41043")->isEnabled());
        EXPECT_TRUE(Content(dialog, 2)->isEnabled());
        Tick(dialog, 2, false);
        EXPECT_FALSE(Ok(dialog)->isEnabled());
        EXPECT_FALSE(Content(dialog, 2)->isEnabled());
    }
    // One message on at opening: switching it off may be saved.
    std::vector<DATEMSGVALUE> list = {Message("birthDay", 0, "0", "", ""),
                                      Message("specialDay", 1, "2", "09:00:00", "节日快乐")};
    CDlgDateMSGSetting dialog(&list, nullptr);
    EXPECT_TRUE(Child<QCheckBox>(dialog, kGroups[1].autoSend)->isChecked());
    EXPECT_EQ(Child<QSpinBox>(dialog, kGroups[1].preDays)->value(), 2);
    Tick(dialog, 2, false);
    ASSERT_TRUE(Ok(dialog)->isEnabled());
    Ok(dialog)->click();
    EXPECT_EQ(dialog.result(), 1003);
    // The list holds only two messages, yet all four AutoSend keys are written as 0.
    for (int n = 1; n <= kDateMsgCount; ++n)
        EXPECT_EQ(key(QStringLiteral("AutoSend%1").arg(n)), "0") << n;
    // Switching a message off keeps its text in the file.
    EXPECT_EQ(key("Content2"), "节日快乐");
}

TEST_F(DateMsgSetting, AnUnusedUserFieldCannotBeSwitchedOn) {
    UseField(33, "结婚纪念日", true);
    // Field 34 is not in use, so group 4 must be disabled even though its message is on in the
    // list.
    UseField(34, "入职日", false);
    std::vector<DATEMSGVALUE> list = {
        Message("birthDay", 0, "", "", ""), Message("specialDay", 0, "", "", ""),
        Message("dateDef1", 0, "", "", ""), Message("dateDef2", 1, "1", "10:00:00", "入职周年")};
    CDlgDateMSGSetting dialog(&list, nullptr);
    // The group's title is the field's name from fieldDisplay.
    EXPECT_EQ(Child<QGroupBox>(dialog, "1110")->title(), QStringLiteral("结婚纪念日"));
    EXPECT_TRUE(Child<QLabel>(dialog, "unusedNote3")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(dialog, kGroups[2].autoSend)->isEnabled());
    // The note says why the group is off, under its title, where it may wrap.
    EXPECT_EQ(Child<QGroupBox>(dialog, "1111")->title(), QStringLiteral("入职日"));
    EXPECT_FALSE(Child<QLabel>(dialog, "unusedNote4")->isHidden());
    EXPECT_EQ(Child<QLabel>(dialog, "unusedNote4")->text(), kUnused);
    // The tick box is cleared despite autoSend 1 in the list, and cannot be ticked again.
    QCheckBox* box4 = Child<QCheckBox>(dialog, kGroups[3].autoSend);
    EXPECT_FALSE(box4->isChecked());
    EXPECT_FALSE(box4->isEnabled());
    // The group's other three controls are disabled as well.
    for (const char* id : {kGroups[3].content, kGroups[3].sendTime, kGroups[3].preDays})
        EXPECT_FALSE(Child<QWidget>(dialog, id)->isEnabled()) << id;
    // It was on: saving switches it off in the file.
    EXPECT_FALSE(Child<QComboBox>(dialog, "41043")->isEnabled());
    // OK still saves because group 4 was on at opening; the save writes it off while keeping its
    // content.
    Ok(dialog)->click();
    EXPECT_EQ(key("AutoSend4"), "0");
    EXPECT_EQ(key("Content4"), "入职周年");
}

// Picking a field in the combo inserts its marker into the content box that last held the caret,
// replacing its selection, even though the combo has taken focus by then.
TEST_F(DateMsgSetting, AFieldGoesToTheBoxThatHadTheCaret) {
    std::vector<DATEMSGVALUE> list = {Message("birthDay", 1, "0", "09:00:00", "生日快乐"),
                                      Message("specialDay", 1, "0", "09:00:00", "节日")};
    CDlgDateMSGSetting dialog(&list, nullptr);
    // Shown and made active so focus changes produce the focus events the dialog tracks.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QComboBox* fields = Child<QComboBox>(dialog, "41043");
    // The item is found by its shown text; the assertion keeps a missing item from passing -1 on.
    const int name = fields->findText(QStringLiteral("姓名"));
    ASSERT_GE(name, 0);

    // The birthday box had the caret after the special day was switched on.
    MyRichEditCtrl* birthday = Content(dialog, 1);
    birthday->setFocus();
    QApplication::processEvents();
    // Focusing the birthday box makes it the insertion target.
    ASSERT_EQ(dialog.InsertionTarget(), birthday);
    QTextCursor cursor = birthday->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor); // "快乐" selected
    birthday->setTextCursor(cursor);
    fields->setFocus(); // choosing in the combo takes the focus
    QApplication::processEvents();
    // The combo's activated signal is emitted with the item's index, as a user's choice would.
    emit fields->activated(name);
    // The two selected characters at positions 2 to 4 are replaced by the marker, the first two
    // are kept.
    EXPECT_EQ(birthday->toPlainText(), QStringLiteral("生日<%姓名%>"));
    // The other ticked group's box is left as it was.
    EXPECT_EQ(Content(dialog, 2)->toPlainText(), QStringLiteral("节日"));

    // Ticking a group makes its box the target.
    Tick(dialog, 3, false);
    Tick(dialog, 2, false);
    Tick(dialog, 2, true);
    EXPECT_EQ(dialog.InsertionTarget(), Content(dialog, 2));
}

TEST_F(DateMsgSetting, AContentHoldsAtMostThreeHundredCharacters) {
    std::vector<DATEMSGVALUE> list = {Message("birthDay", 1, "0", "09:00:00", "")};
    CDlgDateMSGSetting dialog(&list, nullptr);
    MyRichEditCtrl* edit = Content(dialog, 1);
    // 299 ASCII characters, an emoji taking two UTF-16 units, and one more letter: 302 units in
    // all.
    QApplication::clipboard()->setText(QString(299, QLatin1Char('a')) + QStringLiteral("😀b"));
    edit->paste();
    // The emoji would be cut in half at 300: it goes whole.
    EXPECT_EQ(edit->toPlainText(), QString(299, QLatin1Char('a')));
    // The limit holds for text set directly as well as for pasted text: 350 characters are cut to
    // kMaxDateMsgContent.
    edit->setPlainText(QString(350, QChar(u'生')));
    EXPECT_EQ(edit->toPlainText().size(), kMaxDateMsgContent);
}

TEST_F(DateMsgSetting, SpeaksEnglish) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    // The destructor switches back to Chinese even when the ASSERT above or any later one ends the
    // test early.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    UseField(33, "Anniversary", true);
    UseField(34, "Hire date", false);
    std::vector<DATEMSGVALUE> list;
    CDlgDateMSGSetting dialog(&list, nullptr);
    Child<QComboBox>(dialog, "41043")->clear(); // the field names are the user's own
    // Every text the dialog shows, after the combo's user-named items are cleared, must be free of
    // Chinese.
    for (const QString& text : ShownTexts(dialog))
        EXPECT_FALSE(HasChinese(text)) << text.toStdString();
    EXPECT_EQ(dialog.windowTitle(), "Date message settings");
    EXPECT_EQ(Child<QGroupBox>(dialog, "1111")->title(), "Hire date");
    const QString note = Child<QLabel>(dialog, "unusedNote4")->text();
    // Only the note's leading dashes are checked, so its English wording may change.
    EXPECT_TRUE(note.startsWith("----") && !HasChinese(note)) << note.toStdString();
    // Saved settings are loaded again at once; a contact's date is matched
    // when the messages are loaded (each day, or on a save here).
    EXPECT_EQ(Child<QLabel>(dialog, "notice3")->text(),
              "3. These settings take effect as soon as they are saved; a contact's changed date counts from "
              "the next day, or once these settings are saved again.");
    // Group 3 is ticked with no text, so OK must refuse with one message naming field 33 by its
    // English name.
    Tick(dialog, 3, true);
    Ok(dialog)->click();
    EXPECT_EQ(m_boxes->texts(), QStringList{"The text of the automatic Anniversary message cannot be empty"});
}

// The built-in names of the user date fields and of the insertable fields
// are shown in English; an inserted field still names the stored field.
TEST_F(DateMsgSetting, BuiltInFieldNamesInEnglishMarkersStored) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    // Field 33 keeps a user-typed name, shown as is; field 34 gets a built-in name, which the
    // dialog shows translated as "Custom date 2".
    UseField(33, "入职日", true);
    UseField(34, "自定义日期2", false);
    std::vector<DATEMSGVALUE> list;
    CDlgDateMSGSetting dialog(&list, nullptr);
    EXPECT_EQ(Child<QGroupBox>(dialog, "1111")->title(), "Custom date 2");
    EXPECT_TRUE(Child<QLabel>(dialog, "unusedNote4")->text().startsWith("----not enabled"))
        << Child<QLabel>(dialog, "unusedNote4")->text().toStdString();
    EXPECT_EQ(Child<QGroupBox>(dialog, "1110")->title(), QStringLiteral("入职日"));
    auto* fields = Child<QComboBox>(dialog, "41043");
    const int name = fields->findText(QStringLiteral("Name"));
    ASSERT_GE(name, 0);
    // Every combo item is English except the user's own field 33 name.
    for (int i = 0; i < fields->count(); ++i)
        EXPECT_TRUE(!HasChinese(fields->itemText(i)) || fields->itemText(i) == QStringLiteral("入职日"))
            << fields->itemText(i).toStdString();
    Tick(dialog, 1, true);
    fields->setCurrentIndex(name);
    // Inserting the item shown as "Name" writes the stored Chinese marker, so saved messages do
    // not depend on the interface language.
    emit fields->activated(name);
    EXPECT_TRUE(Content(dialog, 1)->toPlainText().contains(QStringLiteral("<%姓名%>")))
        << Content(dialog, 1)->toPlainText().toStdString();
}

// A separate fixture name lets the screenshot test be selected or filtered on its own.
class DateMsgSettingScreenshots : public DateMsgSetting {};

TEST_F(DateMsgSettingScreenshots, TwoMessagesOn) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    // Skipped unless the environment variable names a folder for the pictures.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    UseField(33, "结婚纪念日", true);
    std::vector<DATEMSGVALUE> list = {Message("birthDay", 1, "1", "09:00:00", "<%姓名%>，祝您生日快乐！"),
                                      Message("specialDay", 0, "0", "", ""),
                                      Message("dateDef1", 1, "3", "10:30:00", "<%姓名%>，周年快乐！"),
                                      Message("dateDef2", 0, "0", "", "")};
    // The lambda runs once per language and builds its dialog inside, so each picture shows the
    // texts of that language; an ASSERT in it ends only that run.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgDateMSGSetting dialog(&list, nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog.grab().save(path("date-settings.png")));
    });
}

} // namespace
