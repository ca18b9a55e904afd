// The fax composer in the real program on a real X server, against the trial
// service program: "增值服务" > "传真" > "发送传真"; a number through
// "添加新传真号码", a generated .doc through "浏览(&O)..." and Qt's file
// dialog, then Alt+N and Enter send it. The service logs the fax and the
// database holds its record.
#include "tests/support/end_to_end_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

using FaxSendRun = TrialScreenRun;

// "增值服务" on the menu bar, its fax submenu, "发送传真".
bool OpenFaxComposer(const XvfbServer& x, const QString& composer) {
    const QString main = QStringLiteral("当前登录权限");
    for (int attempt = 0; attempt < 4; ++attempt) {
        x.key(QStringLiteral("Escape"), main);
        if (!x.clickOn({QStringLiteral("menubar"), QStringLiteral("增值服务")}) ||
            !x.clickOn({QStringLiteral("menu"), QStringLiteral("传真")}) ||
            !x.clickOn({QStringLiteral("menu"), QStringLiteral("发送传真")}))
            continue;
        if (WaitUntil([&] { return !x.windowNamed(composer).isEmpty(); }, milliseconds(TimeBoundMs(3000))))
            return true;
    }
    return false;
}

// Clicks the entry box's "确定" until the box is gone.
bool AcceptEntry(const XvfbServer& x, const QString& entry) {
    for (int attempt = 0; attempt < 4 && !x.windowNamed(entry).isEmpty(); ++attempt) {
        x.clickOn({QStringLiteral("text"), QStringLiteral("确定")});
        WaitUntil([&] { return x.windowNamed(entry).isEmpty(); }, milliseconds(TimeBoundMs(2000)));
    }
    return x.windowNamed(entry).isEmpty();
}

TEST_F(FaxSendRun, AWordDocumentGoesToOneNumber) {
    ProgramRun run;
    QByteArray doc("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    for (int i = 0; doc.size() < 4096; ++i)
        doc.append(static_cast<char>(i * 37));
    run.writeFile(QStringLiteral("docs/offer.doc"), doc);
    QProcess* program = StartProgram(run, QString());
    ASSERT_TRUE(program);
    ASSERT_TRUE(LogIn()) << run.runLog().toStdString();
    const QString composer = QStringLiteral("群发传真");
    const QString entry = QStringLiteral("添加新传真号码");
    ASSERT_TRUE(OpenFaxComposer(*x, composer)) << run.runLog().toStdString();

    // "添加新传真号码" is the first control and has the keyboard.
    ASSERT_TRUE(x->waitForKeyboard(composer)) << x->visibleWidgets().toStdString();
    ASSERT_TRUE(x->pressUntil(QStringLiteral("space"), composer, [&] {
        return !x->windowNamed(entry).isEmpty();
    })) << run.runLog().toStdString();
    ASSERT_TRUE(x->waitForKeyboard(entry)) << x->visibleWidgets().toStdString();
    x->type(QStringLiteral("01088888888"));
    ASSERT_TRUE(AcceptEntry(*x, entry));

    // A key sent while the composer takes the keyboard back from the window
    // before it can be lost: each goes again until what it opens shows.
    ASSERT_TRUE(x->pressUntil(QStringLiteral("alt+o"), composer, [&] {
        return !FileDialogTitle(*x).isEmpty();
    })) << run.runLog().toStdString();
    ASSERT_TRUE(AnswerFileDialog(*x, run.file(QStringLiteral("docs/offer.doc"))))
        << run.runLog().toStdString();

    // Alt+N asks "确定发送?": Enter says yes; Enter then closes "发送成功".
    BoxAnswerer boxes(*x);
    ASSERT_TRUE(x->pressUntil(QStringLiteral("alt+n"), composer, [&] { return boxes.BoxShown(); }))
        << run.runLog().toStdString();
    ASSERT_TRUE(boxes.AnswerNext()) << run.runLog().toStdString();
    const auto sent = [&] { return service->log().contains(QStringLiteral("qxFaxSend sn=%1").arg(kSerial)); };
    ASSERT_TRUE(WaitUntil(sent, milliseconds(TimeBoundMs(10000))))
        << service->log().toStdString() << run.runLog().toStdString();
    ASSERT_TRUE(boxes.AnswerNext()) << run.runLog().toStdString();
    EXPECT_TRUE(
        WaitUntil([&] { return x->windowNamed(composer).isEmpty(); }, milliseconds(TimeBoundMs(5000))));

    const QStringList calls = service->log().split(QLatin1Char('\n')).filter(QStringLiteral("qxFaxSend sn="));
    ASSERT_EQ(calls.size(), 1) << service->log().toStdString();
    EXPECT_TRUE(calls[0].contains(QStringLiteral("01088888888"))) << calls[0].toStdString();
    EXPECT_EQ(DatabaseRows(run, "SELECT content, count, isFail, isDraft, sendType FROM sendInfo"),
              run.file(QStringLiteral("docs/offer.doc")) + QStringLiteral("|-1|0|0|2;"));
    EXPECT_EQ(DatabaseRows(run, "SELECT numOrMailAddr, IFNULL(status,'-') FROM sendNums"),
              QStringLiteral("01088888888|-;"));

    EXPECT_EQ(run.command(QStringLiteral("quit")), 0);
    program->waitForFinished(TimeBoundMs(15000));
    EXPECT_EQ(program->state(), QProcess::NotRunning);
}

} // namespace
