// The updater's window, offscreen: the check after start, "下一步" through
// to the change list, and "取消" during a transfer.
#include "core/startup.h"
#include "core/string_table.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"
#include "tests/updater/updater_sandbox.h"
#include "updater/app/brannock_dlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Pumps events in slices of up to 20 ms until condition holds or ms have passed, then tests
// condition once more, so a success at the last moment still counts.
template <typename Condition> bool WaitFor(Condition condition, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

using UpdaterWindow = UpdaterSandbox;

// The updater speaks the language chosen for the main program, Qt's own
// button texts included.
TEST_F(UpdaterWindow, FollowsTheLanguageOfTheProgramFolder) {
    // Restore sets Chinese again when the test ends, even on an early return, so later tests start
    // in Chinese.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        QByteArray languageIni;
        QString title, status, ok;
    } cases[] = {
        {QByteArray("\x09\x04\x00\x00", 4), "Update", "Thank you for using this software:", "OK"},
        {QByteArray("\x04\x08\x00\x00", 4), "在线升级", "感谢您使用本软件：", "确定"},
    };
    // Each case writes the four-byte Language.ini and applies it; a new dialog, its status label
    // and Qt's own "OK" text must then all follow it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Write(prog(QStringLiteral("Language.ini")), c.languageIni);
        ApplyLanguageSetting();
        CBrannockDlg dialog(QString(), prog());
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(Child<QLabel>(dialog, "1003")->text(), c.status);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), c.ok);
    }
}

// The check starts by itself after show. OK is enabled once both rows appear. Clicking OK asks the
// recorded question, installs, switches the list to the changes and turns the cancel button into
// "完成".
TEST_F(UpdaterWindow, ChecksThenInstallsAndShowsTheChanges) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\na.txt=1\nb.txt=1\n[NewEdit]\n更快的下载=\n");
    serve(QStringLiteral("upd/a.txt"), "a");
    serve(QStringLiteral("upd/b.txt"), "b");
    MessageBoxRecorder boxes;
    CBrannockDlg dialog(descriptionUrl(), prog());
    dialog.show();
    auto* list = Child<QTreeWidget>(dialog, "1000");
    auto* ok = Child<QPushButton>(dialog, "1");
    auto* cancel = Child<QPushButton>(dialog, "2");
    EXPECT_EQ(Child<QLabel>(dialog, "1003")->text(), QStringLiteral("感谢您使用本软件："));
    // OK stays disabled until the check has filled the list.
    EXPECT_FALSE(ok->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 2; }));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("文件名"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("准备更新"));
    EXPECT_TRUE(ok->isEnabled());

    ok->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("强行关闭程序以进行升级吗？强烈建议手动关闭！")});
    EXPECT_EQ(cancel->text(), QStringLiteral("完成"));
    EXPECT_FALSE(ok->isEnabled());
    // The changes header begins with five spaces.
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("     修改内容"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Row 1 holds the [NewEdit] entry, because row 0 is the empty first entry of the change list.
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("更快的下载"));
    EXPECT_EQ(Child<QLabel>(dialog, "1003")->text(), QStringLiteral("升级成功！修改如下："));
    cancel->click();
    // Clicking "完成" ends the dialog with IDOK and hides it.
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_FALSE(dialog.isVisible());
}

// The engine's statuses and questions speak the window's language too.
TEST_F(UpdaterWindow, TheStatusesAndTheQuestionSpeakEnglish) {
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\na.txt=1\n[NewEdit]\nfaster=\n");
    serve(QStringLiteral("upd/a.txt"), "a");
    MessageBoxRecorder boxes;
    CBrannockDlg dialog(descriptionUrl(), prog());
    dialog.show();
    auto* list = Child<QTreeWidget>(dialog, "1000");
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 1; }));
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "Ready to update");
    EXPECT_EQ(Child<QLabel>(dialog, "1003")->text().toStdString(), "These files need updating:");
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "File name");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Status");
    Child<QPushButton>(dialog, "1")->click();
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Force the program to close for the update? Closing it "
                                         "yourself is strongly recommended!")});
    EXPECT_EQ(Child<QLabel>(dialog, "1003")->text().toStdString(), "Update succeeded! The changes:");
    // trimmed() drops the padding in front of the header text.
    EXPECT_EQ(list->headerItem()->text(0).trimmed().toStdString(), "Changes");
    EXPECT_EQ(Child<QPushButton>(dialog, "2")->text().toStdString(), "Finish");
}

// The description comes from /slow, whose body takes 50 s. Rejecting during Checking must close
// the window within a few seconds rather than after the body arrives, with result IDCANCEL and
// HaveNew at "0".
TEST_F(UpdaterWindow, CancelDuringTheCheckClosesOnceTheTransferStops) {
    CBrannockDlg dialog(server().url(QStringLiteral("/slow")), prog());
    dialog.show();
    // The check starts after 500 ms and pumps events while the slow body
    // arrives; Esc (and the close box) take this road during it.
    bool rejectedWhileChecking = false;
    // The flag shows that the reject really came while the engine was still in the Checking phase.
    QTimer::singleShot(1500, &dialog, [&] {
        rejectedWhileChecking = dialog.engine().phase() == CBrannockEngine::Phase::Checking;
        dialog.reject();
    });
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); },
                        TimeBoundBelowMs(8000, 50000))); // the body would take 50 s
    EXPECT_LT(t.elapsed(), TimeBoundBelowMs(5000, 50000));
    EXPECT_TRUE(rejectedWhileChecking);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
}

} // namespace
