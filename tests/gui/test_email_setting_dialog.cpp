// The mail-to-SMS settings: the boxes show what is stored, "保存设置" stores
// all six values in a file only the owner may read and ends with the check
// box's state, closing ends with the stored switch, Enter and Esc do nothing.
#include "core/app_globals.h"
#include "core/string_table.h"
#include "gui/channels/email_setting_dialog.h"
#include "platform/ini.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test works on SN0001.ini inside m_folder. SetUp points the global g_strAccountIni there and
// TearDown puts the earlier path back, so the dialog, which reads and writes that global, works
// only on this test's file.
class MailToSmsSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The old path is kept before the global is overwritten; without it TearDown could not
        // restore it, and later tests would keep using this file.
        m_savedIni = g_strAccountIni;
        g_strAccountIni = m_folder.file(QStringLiteral("SN0001.ini"));
    }
    void TearDown() override { g_strAccountIni = m_savedIni; }

    // Reads one key of the EmailSetting section. The default "<missing>" lets an assertion tell an
    // absent key from a stored empty value.
    static QString Key(const char* name) {
        return ini::ReadString(g_strAccountIni, QStringLiteral("EmailSetting"), QLatin1String(name),
                               QStringLiteral("<missing>"));
    }
    // Returns the permission bits of the account file, e.g. 0600 for owner read and write. It
    // returns -1 when stat fails, as for a missing file, so that case never matches an expected
    // mode.
    static int Mode() {
        struct stat st {};
        return ::stat(QFile::encodeName(g_strAccountIni).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    // Looks a control up by its object name, the numeric id. It uses EXPECT rather than ASSERT
    // because gtest's ASSERT macros work only in functions returning void, and it streams the id
    // so a failure names the missing control.
    template <typename T> static T* Control(QWidget& dialog, const char* id) {
        T* control = dialog.findChild<T*>(QLatin1String(id));
        EXPECT_TRUE(control) << id;
        return control;
    }

    ProgramFolder m_folder;
    MessageBoxRecorder m_boxes;
    QString m_savedIni;
};

// The constructor alone, without show, must fill every control from the six stored keys. The
// password holds a quote to check that the stored text comes back unchanged, and box 1178 must
// mask it.
TEST_F(MailToSmsSettings, ShowsWhatIsStored) {
    ini::WriteStrings(g_strAccountIni, QStringLiteral("EmailSetting"),
                      {{QStringLiteral("Receive"), QStringLiteral("1")},
                       {QStringLiteral("GroupId"), QStringLiteral("客户")},
                       {QStringLiteral("Email"), QStringLiteral("box@example.test")},
                       {QStringLiteral("Pwd"), QStringLiteral("p'w")},
                       {QStringLiteral("POP3"), QStringLiteral("pop.example.test")},
                       {QStringLiteral("PopPort"), QStringLiteral("995")}});
    DlgEmailSetting dialog;
    EXPECT_TRUE(Control<QCheckBox>(dialog, "1174")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(dialog, "1176")->text(), QStringLiteral("客户"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "1177")->text(), QStringLiteral("box@example.test"));
    QLineEdit* password = Control<QLineEdit>(dialog, "1178");
    EXPECT_EQ(password->text(), QStringLiteral("p'w"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(dialog, "1180")->text(), QStringLiteral("pop.example.test"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "1181")->text(), QStringLiteral("995"));
}

// The result is the check box's state, whatever was stored before; the file
// that now holds a password is the owner's alone, also when it was not.
TEST_F(MailToSmsSettings, SaveStoresAllAndEndsWithTheCheckState) {
    // Runs twice, each time storing the opposite of what gets ticked (ticked true stores
    // Receive=0), so the result and the stored Receive can only match the check box. The file is
    // rebuilt each pass with an unrelated SysSetting key and mode 0644.
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        QFile::remove(g_strAccountIni);
        ini::WriteString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"),
                         QStringLiteral("1"), 0644);
        ini::WriteString(g_strAccountIni, QStringLiteral("EmailSetting"), QStringLiteral("Receive"),
                         ticked ? QStringLiteral("0") : QStringLiteral("1"));
        // Precondition: the file starts readable by group and others, so the 0600 at the end shows
        // that the save narrowed it.
        ASSERT_EQ(Mode(), 0644);
        m_boxes.clear();
        DlgEmailSetting dialog;
        dialog.show();
        Control<QCheckBox>(dialog, "1174")->setChecked(ticked);
        Control<QLineEdit>(dialog, "1176")->setText(QStringLiteral("客户"));
        Control<QLineEdit>(dialog, "1177")->setText(QStringLiteral("box@example.test"));
        Control<QLineEdit>(dialog, "1178")->setText(QStringLiteral("secret"));
        Control<QLineEdit>(dialog, "1180")->setText(QStringLiteral("127.0.0.1"));
        Control<QLineEdit>(dialog, "1181")->setText(QStringLiteral("1110"));
        // Clicking 1175 saves: exactly one message, string 193, then the dialog hides with 1 when
        // ticked and 0 when not.
        Control<QPushButton>(dialog, "1175")->click();
        EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(193)});
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), ticked ? 1 : 0);
        EXPECT_EQ(Key("Receive"), ticked ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(Key("GroupId"), QStringLiteral("客户"));
        EXPECT_EQ(Key("Email"), QStringLiteral("box@example.test"));
        EXPECT_EQ(Key("Pwd"), QStringLiteral("secret"));
        EXPECT_EQ(Key("POP3"), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(Key("PopPort"), QStringLiteral("1110"));
        // The unrelated SysSetting key must still be there after the save.
        EXPECT_EQ(ini::ReadString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7")),
                  QStringLiteral("1"));
        EXPECT_EQ(Mode(), 0600);
    }
}

// For stored 1 and 0, toggling the check box and pressing Return, Enter and Escape must leave the
// dialog open. Closing then ends with the stored value as an integer, and Receive in the file is
// unchanged.
TEST_F(MailToSmsSettings, ClosingEndsWithTheStoredSwitchAndKeysDoNothing) {
    for (const char* stored : {"1", "0"}) {
        SCOPED_TRACE(stored);
        ini::WriteString(g_strAccountIni, QStringLiteral("EmailSetting"), QStringLiteral("Receive"),
                         QLatin1String(stored));
        DlgEmailSetting dialog;
        dialog.show();
        // Ticking without saving changes nothing.
        QCheckBox* box = Control<QCheckBox>(dialog, "1174");
        box->setChecked(!box->isChecked());
        for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &press);
            EXPECT_TRUE(dialog.isVisible()) << key;
        }
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QString::fromLatin1(stored).toInt());
        EXPECT_EQ(Key("Receive"), QLatin1String(stored));
    }
    // m_boxes gathers messages across both passes, so this checks that neither pass showed any.
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

// A file that cannot be written is not called a success: the dialog stays.
TEST_F(MailToSmsSettings, UnwritableFileKeepsTheDialogOpen) {
    // Receive=0 is stored, then the file is made read-only for its owner (0400). The chmod must
    // succeed, or the rest would test nothing.
    ini::WriteString(g_strAccountIni, QStringLiteral("EmailSetting"), QStringLiteral("Receive"),
                     QStringLiteral("0"));
    ASSERT_EQ(::chmod(QFile::encodeName(g_strAccountIni).constData(), 0400), 0);
    DlgEmailSetting dialog;
    dialog.show();
    Control<QCheckBox>(dialog, "1174")->setChecked(true);
    Control<QPushButton>(dialog, "1175")->click();
    // The failed save keeps the dialog visible, shows only the failure text and leaves Receive=0
    // in the file.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_boxes.texts(), QStringList{DlgEmailSetting::tr("保存设置失败!")});
    EXPECT_EQ(Key("Receive"), QStringLiteral("0"));
    dialog.close();
}

} // namespace
