// The three programs started where no window can be shown (a server, a CI
// job, an ssh session): each ends with one line that says so and how to run it
// under Xvfb, instead of Qt's abort; what needs no window still works.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#ifndef CORVELANE_MAIN_PROGRAM
#define CORVELANE_MAIN_PROGRAM ""
#endif
#ifndef BRANNOCK_PROGRAM
#define BRANNOCK_PROGRAM ""
#endif
#ifndef KELDRUNE_PROGRAM
#define KELDRUNE_PROGRAM ""
#endif

namespace {

struct Ended {
    int code = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Each program is copied into a folder of its own, so that whatever it
// writes beside itself lands there and not in the build.
class NoDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        for (const char* built : {CORVELANE_MAIN_PROGRAM, BRANNOCK_PROGRAM, KELDRUNE_PROGRAM}) {
            const QString target = s_folder->filePath(QFileInfo(QString::fromUtf8(built)).fileName());
            if (*built && QFile::copy(QString::fromUtf8(built), target))
                ::chmod(QFile::encodeName(target).constData(), 0755);
        }
        QDir(s_folder->path()).mkdir(QStringLiteral("run"));
        ::chmod(QFile::encodeName(s_folder->filePath(QStringLiteral("run"))).constData(), 0700);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    static QString Program(const QString& name) { return s_folder->filePath(name); }

    // The environment of a shell without any display; `display` sets DISPLAY.
    static QProcessEnvironment Headless(const QString& display = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s_folder->filePath(QStringLiteral("run")));
        return env;
    }

    static Ended Run(const QString& name, const QStringList& arguments, const QProcessEnvironment& env) {
        QProcess p;
        p.setProgram(Program(name));
        p.setArguments(arguments);
        p.setWorkingDirectory(s_folder->path());
        p.setProcessEnvironment(env);
        p.start();
        Ended ended;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            ended.crashed = true;
        }
        ended.crashed = ended.crashed || p.exitStatus() != QProcess::NormalExit;
        ended.code = p.exitCode();
        ended.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        ended.err = QString::fromLocal8Bit(p.readAllStandardError());
        return ended;
    }

    // An X display number with no server behind it here.
    static QString UnusedDisplay() {
        for (int n = 417; n < 1000; ++n)
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                return QStringLiteral(":%1").arg(n);
        return QStringLiteral(":999");
    }

    static QTemporaryDir* s_folder;
};

QTemporaryDir* NoDisplay::s_folder = nullptr;

struct WindowedStart {
    const char* program;
    QStringList arguments;
};

const WindowedStart kWindowedStarts[] = {
    {"Corvelane", {}},
    // An update address (never asked: the window would be first).
    {"Brannock", {QStringLiteral("http://127.0.0.1:9/update")}},
    {"Keldrune", {}},
    {"Keldrune", {QStringLiteral("/auto")}},
};

TEST_F(NoDisplay, WindowedStartsEndWithOneLineThatNamesXvfbTheRestWorks) {
    const QString unused = UnusedDisplay();
    for (const WindowedStart& start : kWindowedStarts) {
        const QString name = QString::fromLatin1(start.program);
        ASSERT_TRUE(QFileInfo(Program(name)).isExecutable()) << start.program << " was not built";
        for (const QString& display : {QString(), unused}) {
            SCOPED_TRACE(QStringLiteral("%1 %2, DISPLAY=%3")
                             .arg(name, start.arguments.join(QLatin1Char(' ')), display)
                             .toStdString());
            const Ended ended = Run(name, start.arguments, Headless(display));
            EXPECT_FALSE(ended.crashed) << ended.err.toStdString();
            EXPECT_EQ(ended.code, 1) << ended.err.toStdString();
            EXPECT_TRUE(ended.out.isEmpty()) << ended.out.toStdString();
            const QStringList lines = ended.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(lines.size(), 1) << ended.err.toStdString();
            if (lines.size() != 1)
                continue;
            const QString& line = lines.front();
            EXPECT_TRUE(line.startsWith(name + QStringLiteral(" needs a display"))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral("xvfb-run -a ") + Program(name))) << line.toStdString();
            if (!display.isEmpty())
                EXPECT_TRUE(line.contains(QLatin1Char('"') + display + QLatin1Char('"')))
                    << line.toStdString();
        }
    }
    // The programs end before anything of theirs is opened: no database,
    // no settings, no run log beside them. (Brannock's day log says why.)
    for (const QString& entry : QDir(s_folder->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(entry == QLatin1String("run") || entry == QLatin1String("enc")) << entry.toStdString();

    // What opens no window works as before. The usage text: exit 0, on
    // standard output.
    const Ended help = Run(QStringLiteral("Corvelane"), {QStringLiteral("--help")}, Headless());
    EXPECT_FALSE(help.crashed);
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: Corvelane"))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    // A command for a running program: none runs in this runtime folder.
    const Ended command =
        Run(QStringLiteral("Corvelane"), {QStringLiteral("--command"), QStringLiteral("show")}, Headless());
    EXPECT_FALSE(command.crashed);
    EXPECT_EQ(command.code, 1) << command.err.toStdString();
    EXPECT_TRUE(command.err.contains(QStringLiteral("not running"))) << command.err.toStdString();
    EXPECT_FALSE(command.err.contains(QStringLiteral("display"))) << command.err.toStdString();

    // A command line the program does not understand is a usage error, as
    // with a display.
    const Ended usage = Run(QStringLiteral("Corvelane"), {QStringLiteral("--command")}, Headless());
    EXPECT_EQ(usage.code, 64) << usage.err.toStdString();
}

} // namespace
