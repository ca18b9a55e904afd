// "Corvelane --command quit" (what the updater and the converter send before
// they install) while a window opened modally from another is on screen, in
// the real program on a real X server. Each road of windows is opened with
// the keyboard, as a user does: a failed record's resend and forward from
// the record pages, the contact pane's query window and contact editor, the
// SMS composer's address book, the task wizard. The program must end the
// inner window before the one that owns it, every time: exit status 0, the
// run log's end line written, and nothing for the sanitizers to report.
#include "tests/support/end_to_end_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using std::chrono::milliseconds;

const QString kMainWindow = QStringLiteral("当前登录权限");

// Opens the menu bar with Alt, goes `menu` menus to the right and down the
// menu to its `entry`th entry (1: the first); `then` follows as keys (into a
// submenu, say), and Return chooses. Tried again until `shown` holds.
bool ChooseFromMenuBar(const XvfbServer& x, int menu, int entry, const QStringList& then,
                       const std::function<bool()>& shown) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A menu left open by a lost key closes first.
        x.key(QStringLiteral("Escape"), kMainWindow);
        x.key(QStringLiteral("Escape"), kMainWindow);
        x.key(QStringLiteral("alt"), kMainWindow);
        for (int i = 0; i < menu; ++i)
            x.key(QStringLiteral("Right"));
        for (int i = 0; i < entry; ++i)
            x.key(QStringLiteral("Down"));
        for (const QString& key : then)
            x.key(key);
        x.key(QStringLiteral("Return"));
        if (WaitUntil(shown, milliseconds(TimeBoundMs(3000))))
            return true;
    }
    return false;
}

bool WindowShown(const XvfbServer& x, const QString& title) {
    return !x.windowNamed(title).isEmpty();
}

// On a record page chosen from the menu the group tree keeps the keyboard;
// Tab leads through the information pane to the record list, whose context
// menu (the Menu key) offers "转发" and then "重发" for the chosen row, the
// first one. `downs` picks the entry. True once `window` is on screen.
bool HandOverFromRecordList(const XvfbServer& x, int downs, const QString& window) {
    for (int tabs = 1; tabs <= 4; ++tabs) {
        x.key(QStringLiteral("Escape"), kMainWindow);
        x.key(QStringLiteral("Tab"), kMainWindow);
        x.key(QStringLiteral("Menu"));
        if (!WaitUntil(
                [&] {
                    return x.locate({QStringLiteral("menu"), QStringLiteral("转发")}).has_value();
                },
                milliseconds(TimeBoundMs(1000))))
            continue;
        for (int i = 0; i < downs; ++i)
            x.key(QStringLiteral("Down"));
        x.key(QStringLiteral("Return"));
        if (WaitUntil([&] { return WindowShown(x, window); }, milliseconds(TimeBoundMs(3000))))
            return true;
    }
    return false;
}

// Presses `key` in `window` until `inner` is on screen.
bool PressIn(const XvfbServer& x, const QString& key, const QString& window, const QString& inner) {
    return x.pressUntil(key, window, [&] { return WindowShown(x, inner); });
}

struct ModalRoad {
    const char* name;
    // Run on the new database before the login.
    const char* seed;
    // Opens the road's windows; true once the innermost is on screen.
    std::function<bool(const XvfbServer&)> open;
};

const char kFailedSms[] =
    "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,sendType) "
    "VALUES ('会议改到周五', datetime('now','localtime'), '', 1, 0, 1, 9001, 1);"
    "INSERT INTO sendNums (sendID,numOrMailAddr,name) VALUES (9001,'13800138000','张三');";
const char kFailedMail[] =
    "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,sendType) "
    "VALUES ('月度报告', datetime('now','localtime'), '', 1, 0, 1, 9002, 3);"
    "INSERT INTO sendNums (sendID,numOrMailAddr,name) VALUES (9002,'li@example.com','李四');"
    "INSERT INTO attachmentContent (soundFileFullPath,pictureFullPath,txtContent,sendID,sendIDChildID) "
    "VALUES ('','','本月报告见附件',9002,'');";

// "短信" is the menu bar's fifth menu; "发送失败记录" its tenth entry. The
// "邮件" submenu is the first entry of "增值服务", the sixth menu; its
// "发送失败记录" the third entry.
const ModalRoad kRoads[] = {
    {"SmsFailedRecordResend", kFailedSms,
     [](const XvfbServer& x) {
         const QString composer = QStringLiteral("发送短信");
         return ChooseFromMenuBar(x, 4, 10, {}, [] { return true; }) &&
                HandOverFromRecordList(x, 2, composer);
     }},
    {"MailFailedRecordForward", kFailedMail,
     [](const XvfbServer& x) {
         const QString composer = QStringLiteral("群发邮件");
         return ChooseFromMenuBar(x, 5, 1,
                                  {QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down")},
                                  [] { return true; }) &&
                HandOverFromRecordList(x, 1, composer);
     }},
    // The contact pane is up after the login: "查询(&Q)" opens the address
    // book as a query window, "增加联系人(&L)" the contact editor.
    {"ContactPaneQuery", "",
     [](const XvfbServer& x) {
         return PressIn(x, QStringLiteral("alt+q"), kMainWindow, QStringLiteral("查询"));
     }},
    {"ContactPaneEditor", "",
     [](const XvfbServer& x) {
         return PressIn(x, QStringLiteral("alt+l"), kMainWindow, QStringLiteral("联系人信息"));
     }},
    // "发送短信", the SMS menu's first entry, then its "增加接收人(&D)".
    {"SmsComposerAddressBook", "",
     [](const XvfbServer& x) {
         const QString composer = QStringLiteral("发送短信");
         return ChooseFromMenuBar(x, 4, 1, {}, [&] { return WindowShown(x, composer); }) &&
                PressIn(x, QStringLiteral("alt+d"), composer, QStringLiteral("查询"));
     }},
    // "新建任务", the first entry of "任务", the third menu.
    {"TaskWizard", "",
     [](const XvfbServer& x) {
         return ChooseFromMenuBar(x, 2, 1, {}, [&] { return WindowShown(x, QStringLiteral("向导")); });
     }},
};

// Names the road in a failure's message.
void PrintTo(const ModalRoad& road, std::ostream* out) {
    *out << road.name;
}

class QuitWithModalWindows : public LoopbackScreenRun, public ::testing::WithParamInterface<ModalRoad> {};

TEST_P(QuitWithModalWindows, EndsCleanly) {
    const ModalRoad& road = GetParam();
    ProgramRun run;
    // A sanitizer's report goes to files beside the program, found below.
    const QString reports = run.file(QStringLiteral("sanitizer"));
    for (const QString variable : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        const QString before = run.environment().value(variable);
        run.environment().insert(variable, (before.isEmpty() ? QString() : before + QLatin1Char(':')) +
                                               QStringLiteral("log_path=") + reports);
    }
    QProcess* program =
        StartProgram(run, "SN-E2E-QUIT",
                     "CREATE TABLE ContactGroup (GroupID INTEGER, GroupName TEXT, MasterID INTEGER);"
                     "INSERT INTO ContactGroup VALUES (7, 'Friends', 0);");
    ASSERT_TRUE(program);
    ASSERT_TRUE(DatabaseExec(run, road.seed));
    ASSERT_TRUE(LogIn()) << run.runLog().toStdString();
    // The menus are built once the feature-mask call has answered.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return x->locate({QStringLiteral("menubar"), QStringLiteral("文件")}).has_value();
        },
        milliseconds(TimeBoundMs(10000))))
        << run.runLog().toStdString();

    ASSERT_TRUE(road.open(*x)) << run.runLog().toStdString();

    EXPECT_EQ(run.command(QStringLiteral("quit")), 0);
    ASSERT_TRUE(program->waitForFinished(TimeBoundMs(30000))) << run.runLog().toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(run.runLog().endsWith(QStringLiteral("  END.\r\n"))) << run.runLog().toStdString();
    for (const QString& name : QDir(run.folder()).entryList({QStringLiteral("sanitizer*")}, QDir::Files))
        ADD_FAILURE() << run.readFile(name).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Roads, QuitWithModalWindows, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<ModalRoad>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
