// The run command (scripts/run.sh) and the set-up script as a user runs them.
// The run command runs from a copy of the project's layout (its scripts
// folder, the shipped defaults and a build folder) over the programs already
// built: its set-up and build steps are stubs there, so nothing is installed
// or rebuilt by a test.
#include "tests/support/end_to_end_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"
#include "tests/support/xvfb_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ini.h"

#include <sys/stat.h>

namespace {

using std::chrono::milliseconds;

const QString kSource = QStringLiteral(CORVELANE_SOURCE_DIR);

bool WriteText(const QString& path, const QByteArray& text, mode_t mode = 0644) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The project's layout with the real run command, stubbed set-up and build,
// and a build folder holding the built programs (the main program copied, as
// its folder is where it lives; the tools linked).
class RunCommandLayout {
public:
    RunCommandLayout() {
        const QString root = m_dir.path();
        m_ok = m_dir.isValid() && QDir().mkpath(root + QStringLiteral("/scripts")) &&
               QFile::copy(kSource + QStringLiteral("/scripts/run.sh"),
                           root + QStringLiteral("/scripts/run.sh")) &&
               WriteText(root + QStringLiteral("/scripts/setup.sh"), "exit 0\n") &&
               WriteText(root + QStringLiteral("/scripts/build.sh"), "exit 0\n") &&
               QDir().mkpath(root + QStringLiteral("/resources")) &&
               QFile::link(kSource + QStringLiteral("/resources/defaults"),
                           root + QStringLiteral("/resources/defaults")) &&
               QDir().mkpath(bin()) && QDir().mkpath(root + QStringLiteral("/build/tests")) &&
               QFile::copy(QStringLiteral(CORVELANE_MAIN_PROGRAM), bin() + QStringLiteral("/Corvelane")) &&
               ::chmod(QFile::encodeName(bin() + QStringLiteral("/Corvelane")).constData(), 0755) == 0 &&
               QFile::link(QStringLiteral(CORVELANE_PROVISION_PROGRAM),
                           bin() + QStringLiteral("/corvelane-provision")) &&
               QFile::link(QStringLiteral(CORVELANE_LOOPBACK_SERVICE_PROGRAM),
                           root + QStringLiteral("/build/tests/corvelane-loopback-service")) &&
               QDir().mkpath(runtime());
        if (m_ok)
            ::chmod(QFile::encodeName(runtime()).constData(), 0700);
    }
    bool ok() const { return m_ok; }
    QString root() const { return m_dir.path(); }
    QString bin() const { return m_dir.path() + QStringLiteral("/build/bin"); }
    QString runtime() const { return m_dir.path() + QStringLiteral("/run"); }
    QString file(const QString& relative) const { return bin() + QLatin1Char('/') + relative; }
    QByteArray read(const QString& relative) const {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The environment of a user's shell on display `display`: no account,
    // no platform forced, an inbox folder of the layout's own.
    QProcessEnvironment environment(const QString& display) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "CORVELANE_SERIAL",
                                 "CORVELANE_PASSWORD", "CORVELANE_SIGN"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("BUILD_DIR"), root() + QStringLiteral("/build"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        return env;
    }
    // `Corvelane --command text` to the program the run command started.
    int command(const QString& display, const QString& text) const {
        QProcess p;
        p.setProcessEnvironment(environment(display));
        p.start(bin() + QStringLiteral("/Corvelane"), {QStringLiteral("--command"), text});
        if (!p.waitForFinished(TimeBoundMs(10000))) {
            p.kill();
            p.waitForFinished(3000);
            return -1;
        }
        return p.exitCode();
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The language switch ends the window and starts the program again. The run
// command must go on waiting for the restarted program, or its exit handler
// stops the trial service under it and every call after the switch times
// out. Here the switch is chosen from the menu, answered "No" to the backup
// question (which says that the program restarts), and the restarted program,
// in English, sends an SMS that the trial service logs.
// The run command starts the program and the trial service itself: only the
// X server and the login come from the fixture.
using RunCommand = EndToEndRun;

TEST_F(RunCommand, TheTrialServiceOutlivesALanguageSwitch) {
    RunCommandLayout layout;
    ASSERT_TRUE(layout.ok());
    // The user's language so far is Chinese.
    ASSERT_TRUE(WriteText(layout.file(QStringLiteral("Language.ini")), QByteArray("\x04\x08\0\0", 4)));

    QProcess script;
    QProcessEnvironment scriptEnvironment = layout.environment(x->display());
    x->exposeProbe(scriptEnvironment);
    script.setProcessEnvironment(scriptEnvironment);
    script.setWorkingDirectory(layout.root());
    script.start(QStringLiteral("bash"), {layout.root() + QStringLiteral("/scripts/run.sh")});
    ASSERT_TRUE(script.waitForStarted(5000));
    const auto said = [&] {
        return QString::fromUtf8(script.readAllStandardOutput() + script.readAllStandardError());
    };
    QString output;
    const auto context = [&] {
        output += said();
        return (output + QStringLiteral("\n--- service log:\n") +
                QString::fromUtf8(layout.read(QStringLiteral("loopback-service.log"))))
            .toStdString();
    };
    struct QuitAtEnd {
        const RunCommandLayout& layout;
        const XvfbServer& x;
        QProcess& script;
        ~QuitAtEnd() {
            layout.command(x.display(), QStringLiteral("quit"));
            if (!script.waitForFinished(TimeBoundMs(15000))) {
                script.kill();
                script.waitForFinished(3000);
            }
        }
    } quitAtEnd{layout, *x, script};

    const QString main = QStringLiteral("当前登录权限");
    ASSERT_TRUE(WaitForLogin(milliseconds(TimeBoundMs(20000)))) << context();
    ASSERT_TRUE(LogIn()) << context();

    // 设置 is the eighth menu, 英语 its sixth entry. Right reaches it in
    // eight steps: in 增值服务 the first Right opens its first submenu.
    const QString backupTitle = QStringLiteral("备份确认");
    ASSERT_TRUE(OpenFromMenu(*x, 8, 6, backupTitle)) << context();
    // Escape is the box's "No": no backup, and the window closes.
    ASSERT_TRUE(x->pressUntil(QStringLiteral("Escape"), backupTitle, [&] {
        return x->windowNamed(main).isEmpty();
    })) << context();
    EXPECT_EQ(layout.read(QStringLiteral("Language.ini")), QByteArray("\x09\x04\0\0", 4));

    // The restarted program speaks English and is still the run command's.
    const QString englishLogin = QStringLiteral("Login");
    const QString englishMain = QStringLiteral("Current login rights");
    ASSERT_TRUE(
        WaitUntil([&] { return !x->windowNamed(englishLogin).isEmpty(); }, milliseconds(TimeBoundMs(20000))))
        << context();
    // The state of the script is known only once its end was looked for.
    script.waitForFinished(TimeBoundMs(1000));
    ASSERT_EQ(script.state(), QProcess::Running) << "the run command ended under the restarted program\n"
                                                 << context();
    ASSERT_TRUE(x->pressUntil(QStringLiteral("Return"), englishLogin, [&] {
        return !x->windowNamed(englishMain).isEmpty();
    })) << context();

    // The add-in's SendSMS opens the composer; Alt+N sends, Enter says yes
    // to "Send now?" (a box "The send list cannot be empty" before the
    // number is in is closed and the send tried again).
    ASSERT_EQ(layout.command(x->display(), QStringLiteral("SendSMS,|,|13800138000,|,|hello")), 0)
        << context();
    const QString composer = QStringLiteral("Send SMS");
    ASSERT_TRUE(
        WaitUntil([&] { return !x->windowNamed(composer).isEmpty(); }, milliseconds(TimeBoundMs(10000))))
        << context();
    // The service writes a call's line in pieces: only a whole line counts.
    const QByteArray sendLine = "qxSmsSend sn=TRIAL-0001 mobile=13800138000 content=hello -> ";
    const auto logged = [&] {
        const QByteArray log = layout.read(QStringLiteral("loopback-service.log"));
        const qsizetype at = log.indexOf(sendLine);
        return at >= 0 && log.indexOf('\n', at) > at;
    };
    BoxAnswerer boxes(*x);
    for (int attempt = 0; attempt < 5 && !logged(); ++attempt) {
        x->key(QStringLiteral("alt+n"), composer);
        ASSERT_TRUE(boxes.AnswerNext()) << context();
        WaitUntil(logged, milliseconds(TimeBoundMs(8000)));
    }
    EXPECT_TRUE(logged()) << context();
    script.waitForFinished(TimeBoundMs(1000));
    EXPECT_EQ(script.state(), QProcess::Running) << context();

    // A normal start says nothing about a program that is not running (the
    // run command's own probe), and the trial turned the delivery reports on.
    output += said();
    EXPECT_FALSE(output.contains(QStringLiteral("not running"))) << output.toStdString();
    EXPECT_EQ(ini::ReadString(layout.file(QStringLiteral("OEM/OemInfo.ini")),
                              QStringLiteral("UserTempSetting"), QStringLiteral("Report")),
              QStringLiteral("1"));
}

// The run command builds the program folder a user needs: the program with
// the updater and the converter its menus start, the account tool and the
// trial service. A stand-in build records what it was asked for and fails,
// which ends the run command there.
TEST(RunCommandBuild, BuildsTheProgramWithItsCompanions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QString asked = root + QStringLiteral("/build-targets");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/scripts")));
    ASSERT_TRUE(
        QFile::copy(kSource + QStringLiteral("/scripts/run.sh"), root + QStringLiteral("/scripts/run.sh")));
    ASSERT_TRUE(WriteText(root + QStringLiteral("/scripts/setup.sh"), "exit 0\n"));
    ASSERT_TRUE(WriteText(root + QStringLiteral("/scripts/build.sh"),
                          "printf '%s\\n' \"$@\" >'" + QFile::encodeName(asked) + "'\nexit 3\n"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    env.insert(QStringLiteral("BUILD_DIR"), root + QStringLiteral("/build"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {root + QStringLiteral("/scripts/run.sh")});
    ASSERT_TRUE(p.waitForFinished(TimeBoundMs(20000)));
    EXPECT_EQ(p.exitCode(), 3) << p.readAllStandardError().toStdString();

    QFile f(asked);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList targets = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    targets.sort();
    EXPECT_EQ(targets.join(QLatin1Char(' ')).toStdString(),
              "Brannock Corvelane Keldrune corvelane-loopback-service corvelane-provision");
}

// apt fails at once while another installer holds the package lock; the
// set-up waits for it and says so. Stand-ins on PATH report every package
// missing and record how apt-get was called.
TEST(SetupScript, WaitsForThePackageLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tools = dir.path() + QStringLiteral("/tools");
    const QString calls = dir.path() + QStringLiteral("/apt-calls");
    ASSERT_TRUE(WriteText(tools + QStringLiteral("/dpkg-query"), "#!/bin/sh\nexit 1\n", 0755));
    ASSERT_TRUE(WriteText(tools + QStringLiteral("/apt-get"),
                          "#!/bin/sh\necho \"$*\" >>'" + QFile::encodeName(calls) + "'\n", 0755));
    ASSERT_TRUE(WriteText(tools + QStringLiteral("/sudo"), "#!/bin/sh\nexec \"$@\"\n", 0755));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), tools + QStringLiteral(":") + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {kSource + QStringLiteral("/scripts/setup.sh")});
    ASSERT_TRUE(p.waitForFinished(TimeBoundMs(20000)));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("waiting up to 600 s"))) << out.toStdString();

    QFile f(calls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("-o DPkg::Lock::Timeout=600 update")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("-o DPkg::Lock::Timeout=600 install")) << lines[1].toStdString();
}

} // namespace
