// The real programs: Brannock's silent check and single copy, Corvelane
// starting it and taking over a new copy, ending the main program and the
// update's processes.
#include "core/paths.h"
#include "platform/encoding.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_run.h"
#include "tests/support/test_helpers.h"
#include "tests/updater/updater_sandbox.h"
#include "updater/companion_end.h"
#include "updater/companion_replace.h"
#include "updater/companion_utils.h"
#include "updater/updater_lock.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef BRANNOCK_PROGRAM
// If no BRANNOCK_PROGRAM is defined at build time, the source path is empty and the copy in
// InstallBrannock fails its assertion.
#define BRANNOCK_PROGRAM ""
#endif

namespace {

using UpdaterPrograms = UpdaterSandbox;

// Puts the built Brannock into folder with mode 0755; any earlier copy is removed first because
// QFile::copy does not overwrite an existing file.
void InstallBrannock(const QString& folder) {
    const QString target = folder + QStringLiteral("/Brannock");
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRANNOCK_PROGRAM), target));
    ::chmod(QFile::encodeName(target).constData(), 0755);
}

// Reads today's log from enc/update_<ISO date>.enc, XORs every byte with 0x5C and passes the
// result to enc::FromGbk.
QString DayLogOf(const QString& folder) {
    QByteArray bytes = UpdaterSandbox::Read(
        folder + QStringLiteral("/enc/update_%1.enc").arg(QDate::currentDate().toString(Qt::ISODate)));
    for (char& c : bytes)
        c = static_cast<char>(c ^ 0x5C);
    return enc::FromGbk(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Runs Brannock from the sandbox without a display.
int RunBrannock(const UpdaterSandbox& sandbox, const QString& program, const QStringList& arguments,
                qint64* elapsed = nullptr) {
    // The display variables are removed, so Brannock starts with no display to use.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    // ForwardedChannels sends the child's output straight to the test's own stdout and stderr.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    // A run still going after 30 s is killed and reported as -1, as is a run that does not exit
    // normally; otherwise the exit code is returned.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (elapsed)
        *elapsed = t.elapsed();
    (void)sandbox;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A hidden check that finds a newer f.txt sets HaveNew to "1" and logs the file. A second copy,
// started while the test holds UpdaterLock, exits 0 quickly and writes no HaveNew.
TEST_F(UpdaterPrograms, SilentCheckWithoutADisplayAndASecondCopy) {
    InstallBrannock(prog());
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\nf.txt=1\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\nf.txt=2\n");
    EXPECT_EQ(
        RunBrannock(*this, prog(QStringLiteral("Brannock")), {descriptionUrl(), QStringLiteral("/hide")}), 0);
    EXPECT_EQ(haveNew(), QStringLiteral("1"));
    const QString log = DayLogOf(prog());
    EXPECT_TRUE(log.contains(QStringLiteral("  f.txt\r\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("  update END")));

    // A second copy ends at once, silently, touching nothing.
    QFile::remove(prog(QStringLiteral("CsqxConfig.ini")));
    UpdaterLock held;
    ASSERT_TRUE(held.acquire());
    qint64 elapsed = 0;
    EXPECT_EQ(RunBrannock(*this, prog(QStringLiteral("Brannock")),
                          {descriptionUrl(), QStringLiteral("/hide")}, &elapsed),
              0);
    EXPECT_LT(elapsed, TimeBoundMs(5000));
    EXPECT_EQ(haveNew(), QStringLiteral("<none>"));
}

// A replacement killed while it writes leaves its temporary file; the next
// updater removes it at its start, but not while another one holds the lock.
TEST_F(UpdaterPrograms, ReplacementKilledHalfWayIsClearedByTheNextStart) {
    // A child process is killed by SIGKILL inside ReplaceFileWith's writer, leaving one
    // tool.so.new-* file beside the untouched original.
    InstallBrannock(prog());
    Write(prog(QStringLiteral("lib/tool.so")), "old library", 0700);
    // notes.new-12345 follows the .new- naming, but no file named notes exists, and it must
    // survive the cleanup.
    Write(prog(QStringLiteral("notes.new-12345")), "not ours");
    const pid_t child = ::fork();
    if (child == 0) {
        // The writer flushes 64 KiB and then raises SIGKILL, so ReplaceFileWith never reaches its
        // rename or its cleanup.
        ReplaceFileWith(prog(QStringLiteral("lib/tool.so")), [](const QString& temporary) {
            QFile f(temporary);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(QByteArray(64 * 1024, 'n'));
                f.flush();
            }
            ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList litter =
        QDir(prog(QStringLiteral("lib"))).entryList({QStringLiteral("tool.so.new-*")}, QDir::Files);
    // Exactly one leftover file must exist, and its name is reused below.
    ASSERT_EQ(litter.size(), 1);
    EXPECT_EQ(Read(prog(QStringLiteral("lib/tool.so"))), "old library");

    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\n");
    const QStringList check{descriptionUrl(), QStringLiteral("/hide")};
    {
        // While the lock is held, Brannock must leave the leftover alone.
        UpdaterLock held; // another updater may be writing that file
        ASSERT_TRUE(held.acquire());
        EXPECT_EQ(RunBrannock(*this, prog(QStringLiteral("Brannock")), check), 0);
        EXPECT_TRUE(QFileInfo::exists(prog(QStringLiteral("lib/") + litter.first())));
    }
    // Without the lock, the start removes the leftover, logs its path relative to the folder, and
    // leaves tool.so and notes.new-12345 as they were.
    EXPECT_EQ(RunBrannock(*this, prog(QStringLiteral("Brannock")), check), 0);
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("lib/") + litter.first())));
    EXPECT_TRUE(DayLogOf(prog()).contains(QStringLiteral("删除残留的临时文件:lib/") + litter.first()));
    EXPECT_EQ(Read(prog(QStringLiteral("lib/tool.so"))), "old library");
    EXPECT_EQ(Read(prog(QStringLiteral("notes.new-12345"))), "not ours");
}

// With HaveNew=1, the main program starts the real Brannock, which lists both outdated files. The
// test ends it and runs the engine in-process on the same folder to install. Then a start with
// HaveNew=0 moves temp/Brannock over Brannock.
TEST_F(UpdaterPrograms, MainProgramStartsTheUpdaterAndTakesOverItsNewCopy) {
    ProgramRun run;
    InstallBrannock(run.folder());
    run.writeFile(QStringLiteral("Update.dat"), "[FileVer]\nf.txt=1\n");
    run.writeFile(QStringLiteral("ServerInfo.ini"),
                  "[UpdateServerAddress]\nUpdateUrl=" + descriptionUrl().toUtf8() + "\n");
    run.writeFile(QStringLiteral("CsqxConfig.ini"), "[Update]\nHaveNew=1\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\nf.txt=2\nBrannock.gz=9\n");
    serve(QStringLiteral("upd/f.txt"), "f");
    // The new copy is the built program followed by "#new", so its arrival is recognised by that
    // ending.
    serve(QStringLiteral("upd/Brannock.gz"), Gzip(Read(QStringLiteral(BRANNOCK_PROGRAM)) + "#new"));

    // HaveNew=1: the start runs the real updater, which lists the files.
    run.environment().insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
    run.start();
    // The result is not asserted; if the line never appears, the log checks that follow fail
    // instead.
    WaitUntil([&] { return DayLogOf(run.folder()).contains(QStringLiteral("检测到以上文件需要升级")); },
              std::chrono::milliseconds(TimeBoundMs(20000)));
    const QString log = DayLogOf(run.folder());
    EXPECT_TRUE(log.contains(QStringLiteral("  f.txt\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("  Brannock.gz\r\n")));
    // The started Brannock is ended before the engine below works on the same folder.
    EXPECT_TRUE(EndProcessesOf(run.file(QStringLiteral("Brannock"))));

    // The update replaces the updater only by leaving its new copy in temp ...
    {
        // The application directory points at the run's folder only while the engine runs, and is
        // set back to prog() afterwards.
        SetAppDirectory(run.folder());
        MessageBoxRecorder boxes;
        RecordingView view;
        CBrannockEngine engine(view, run.folder(), true);
        engine.Start(descriptionUrl());
        engine.CheckUpdate();
        engine.DoUpdate();
        EXPECT_TRUE(engine.fullUpdateDone());
        SetAppDirectory(prog());
    }
    EXPECT_EQ(UpdaterSandbox::ModeOf(run.file(QStringLiteral("temp/Brannock"))), 0755);
    // ... which the next start of the main program moves over the updater.
    run.writeFile(QStringLiteral("CsqxConfig.ini"), "[Update]\nHaveNew=0\n");
    run.start();
    WaitUntil([&] { return !QFileInfo::exists(run.file(QStringLiteral("temp/Brannock"))); },
              std::chrono::milliseconds(TimeBoundMs(20000)));
    EXPECT_TRUE(run.readFile(QStringLiteral("Brannock")).endsWith("#new"));
    EXPECT_EQ(UpdaterSandbox::ModeOf(run.file(QStringLiteral("Brannock"))), 0755);
    EndProcessesOf(run.file(QStringLiteral("Brannock")));
}

// EndMainProgram must end the running main program, which still writes its closing "END." line.
// Afterwards, [CloseFiles] stub must end only the stub started from the program folder and spare
// the one of the same name outside.
TEST_F(UpdaterPrograms, EndsTheMainProgramAndOnlyTheFoldersProcesses) {
    ProgramRun run;
    QProcess* main = run.start();
    ASSERT_TRUE(run.waitForLog(QStringLiteral("INFO,language=")));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR points at the run's "run" folder only for the call to EndMainProgram, then
    // gets its old value back.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.file(QStringLiteral("run"))));
    EXPECT_TRUE(EndMainProgram(run.folder()));
    qputenv("XDG_RUNTIME_DIR", saved);
    ASSERT_TRUE(main->waitForFinished(TimeBoundMs(10000)));
    EXPECT_TRUE(run.runLog().endsWith(QStringLiteral("  END.\r\n")));

    // A stub of the program folder ends; the same-named one outside survives.
    auto start = [](const QString& path) {
        QFile::copy(QStringLiteral("/bin/sleep"), path);
        ::chmod(QFile::encodeName(path).constData(), 0755);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(QFile::encodeName(path).constData(), "stub", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    QDir().mkpath(outside());
    const pid_t inside = start(prog(QStringLiteral("stub")));
    const pid_t outsider = start(outside(QStringLiteral("stub")));
    // Gives both children 200 ms to complete execl before the update looks for them.
    QThread::msleep(200);
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\nx.txt=1\n[CloseFiles]\nstub=\n");
    serve(QStringLiteral("upd/x.txt"), "x");
    runUpdate(true, true);
    int status = 0;
    // With WNOHANG, the ended inside stub returns its pid, while the outsider, still running,
    // returns 0.
    EXPECT_EQ(::waitpid(inside, &status, WNOHANG), inside);
    EXPECT_EQ(::waitpid(outsider, &status, WNOHANG), 0);
    EXPECT_TRUE(dayLog().contains(QStringLiteral("强制结束进程stub")));
    ::kill(outsider, SIGKILL);
    ::waitpid(outsider, nullptr, 0);
}

} // namespace
