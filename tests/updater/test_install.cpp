// Installation runs in a sandbox: full updates, failures, self-update and
// hostile descriptions.
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"
#include "tests/updater/updater_sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Collects each row's status text in row order, so a whole run can be compared with one
// QStringList; for example, three rows give three entries.
QStringList Statuses(const std::vector<CBrannockEngine::Row>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << r.status;
    return out;
}

// Polls until the path exists or the bound runs out; the bound is what TimeBoundMs returns for ms,
// not ms itself.
bool WaitForFile(const QString& path, int ms) {
    return WaitUntil([&] { return QFileInfo::exists(path); }, std::chrono::milliseconds(TimeBoundMs(ms)));
}

// A script that leaves a marker when it runs.
QByteArray MarkerScript(const QString& marker) {
    // The marker path sits inside single quotes so that a space in it stays one argument to echo's
    // redirection.
    return "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n";
}

using UpdaterInstall = UpdaterSandbox;

// The installed Update.dat lists three files at 1.0. The served description raises data/a.txt,
// replaces tool with a gzip package, adds a file with a non-ASCII name and a space in a subfolder,
// and adds start.sh. It also deletes old.txt and the folder keepdir, and names stub.sh under
// [OpenFiles]. The test checks contents, modes, backups, deletions, the change list and the log.
TEST_F(UpdaterInstall, FullUpdateReplacesBacksUpAndFinishes) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\ndata/a.txt=1.0\ntool=1.0\nold.txt=1.0\n");
    // The 0600 mode set here is checked after the update, to show that a replaced file keeps the
    // old file's permissions.
    Write(prog(QStringLiteral("data/a.txt")), "old a", 0600);
    // Mode 0750 is set here while the served name is tool.gz, so the update must strip the .gz
    // suffix, unpack the data and keep this mode.
    Write(prog(QStringLiteral("tool")), "#!/bin/sh\nold tool\n", 0750);
    Write(prog(QStringLiteral("old.txt")), "obsolete", 0640);
    Write(prog(QStringLiteral("stub.sh")), MarkerScript(prog(QStringLiteral("started"))), 0755);
    Write(prog(QStringLiteral("keepdir/inner.txt")), "a folder is never deleted");
    // Four [FileVer] keys give the four rows seen in both runs; the keys of [DeleteFiles],
    // [OpenFiles] and [NewEdit] carry empty values.
    const QByteArray description = "[FileVer]\ndata/a.txt=1.1\ntool.gz=2.0\nnew/中 b.txt=1.0\nstart.sh=1.0\n"
                                   "[DeleteFiles]\nold.txt=\nkeepdir=\n[OpenFiles]\nstub.sh=\n"
                                   "[NewEdit]\n修改一=\n修改二=\n";
    serve(QStringLiteral("upd/update.dat"), description);
    serve(QStringLiteral("upd/data/a.txt"), "new a");
    // Served gzipped; the installed tool must hold the unpacked bytes.
    serve(QStringLiteral("upd/tool.gz"), Gzip("#!/bin/sh\nnew tool\n"));
    serve(QStringLiteral("upd/new/中 b.txt"), "brand new");
    serve(QStringLiteral("upd/start.sh"), "#!/bin/sh\nexit 0\n");

    // "取消" before any run starts nothing.
    Run cancelled = runUpdate(false, true);
    // The cancelled run still reports the four rows of the check, so the check finished before the
    // cancel took effect.
    EXPECT_EQ(cancelled.endResult, IDCANCEL);
    EXPECT_EQ(cancelled.rows.size(), 4u);

    // With the opposite flags the run installs, and every one of the four rows must read "成功".
    Run run = runUpdate(true, false);
    EXPECT_EQ(Statuses(run.rows), QStringList(4, QStringLiteral("成功")));
    ASSERT_TRUE(run.fullUpdate);
    EXPECT_EQ(Read(prog(QStringLiteral("data/a.txt"))), "new a");
    EXPECT_EQ(ModeOf(prog(QStringLiteral("data/a.txt"))), 0600);
    EXPECT_EQ(Read(prog(QStringLiteral("tool"))), "#!/bin/sh\nnew tool\n");
    EXPECT_EQ(ModeOf(prog(QStringLiteral("tool"))), 0750);
    EXPECT_EQ(Read(prog(QStringLiteral("new/中 b.txt"))), "brand new");
    // The two files new to the folder get different modes: the plain text file is expected at 0644
    // and the script starting with #! at 0755.
    EXPECT_EQ(ModeOf(prog(QStringLiteral("new/中 b.txt"))), 0644);
    EXPECT_EQ(ModeOf(prog(QStringLiteral("start.sh"))), 0755);

    // The backup folder lies under UpdateBak in the program folder, and the replaced files, the
    // deleted file and the old Update.dat keep their relative paths inside it.
    ASSERT_TRUE(run.backupFolder.startsWith(prog(QStringLiteral("UpdateBak/"))));
    EXPECT_EQ(Read(run.backupFolder + QStringLiteral("/data/a.txt")), "old a");
    EXPECT_EQ(Read(run.backupFolder + QStringLiteral("/tool")), "#!/bin/sh\nold tool\n");
    EXPECT_EQ(Read(run.backupFolder + QStringLiteral("/old.txt")), "obsolete");
    // The old description is told apart from the new one by its 1.0 version of data/a.txt.
    EXPECT_TRUE(
        Read(run.backupFolder + QStringLiteral("/Update.dat")).startsWith("[FileVer]\ndata/a.txt=1.0"));
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("old.txt"))));
    EXPECT_EQ(Read(prog(QStringLiteral("keepdir/inner.txt"))), "a folder is never deleted");

    // After a full update the installed Update.dat is byte for byte the served description, so the
    // next check compares against the new versions.
    EXPECT_EQ(Read(prog(QStringLiteral("Update.dat"))), description);
    // The temp folder must be gone once a full update finishes.
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("temp"))));
    // HaveNew is "0" after success; the tests where a row fails expect "1".
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
    // The change list starts with an empty entry, then holds each [NewEdit] key in order.
    EXPECT_EQ(run.changeList, (QStringList{QString(), QStringLiteral("修改一"), QStringLiteral("修改二")}));
    const QString log = dayLog();
    // Each fragment must appear somewhere in the day log, and the streamed text names the one that
    // is missing.
    for (const char* line :
         {"建立备份文件夹：", "删除原来的文件:", "升级成功:", "处理新版本需要删除的文件:", "替换update.dat",
          "删除临时文件夹:", "升级成功！修改如下:", "强制结束进程。类名：CSQXWND_QEL"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;

    // Only "完成" of a finished run starts the update's programs: not "取消" before it.
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("started"))));
    expectUntouched();
}

// Finishing the update alone starts nothing. Only a click on the cancel button, which then reads
// "完成", returns IDOK and runs the [OpenFiles] entry. The script runs on its own, so its marker is
// polled for.
TEST_F(UpdaterInstall, FinishedDialogStartsTheOpenFiles) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    Write(prog(QStringLiteral("stub.sh")), MarkerScript(prog(QStringLiteral("started"))), 0755);
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\nx.txt=1\n[OpenFiles]\nstub.sh=\n");
    serve(QStringLiteral("upd/x.txt"), "x");
    MessageBoxRecorder boxes;
    RecordingView view;
    CBrannockEngine engine(view, prog(), true);
    // The engine is driven by hand in the order Start, CheckUpdate, DoUpdate, as in every test
    // here that builds one.
    engine.Start(descriptionUrl());
    engine.CheckUpdate();
    engine.DoUpdate();
    ASSERT_TRUE(engine.fullUpdateDone());
    EXPECT_EQ(view.cancelCaption, QStringLiteral("完成"));
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("started"))));
    EXPECT_EQ(engine.OnBnClickedCancel(), IDOK);
    // The marker is written by a separate process, so the test waits up to the bound for 5000 ms
    // instead of checking once.
    EXPECT_TRUE(WaitForFile(prog(QStringLiteral("started")), 5000));
}

// Of the three served files only big.bin, at 16 MiB, is large enough to report partial progress,
// so the abort lands during its transfer.
TEST_F(UpdaterInstall, CancelDuringTheUpdateStopsTheCurrentDownload) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    Write(prog(QStringLiteral("big.bin")), "old big");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\nsmall.txt=1\nbig.bin=1\nlast.txt=1\n");
    serve(QStringLiteral("upd/small.txt"), "small");
    serve(QStringLiteral("upd/big.bin"), QByteArray(16 * 1024 * 1024, 'b'));
    serve(QStringLiteral("upd/last.txt"), "last");
    MessageBoxRecorder boxes;
    RecordingView view;
    CBrannockEngine engine(view, prog(), true);
    // Gives the view the engine it acts on once abortInsideATransfer is set.
    view.engine = &engine;
    engine.Start(descriptionUrl());
    engine.CheckUpdate();
    view.abortInsideATransfer = true; // only the big file shows a partial progress
    engine.DoUpdate();
    // Rows before the cancel stay "成功", the cancelled one becomes "下载失败", and rows after it are
    // never tried, so they keep "准备更新".
    EXPECT_EQ(Statuses(engine.rows()),
              (QStringList{QStringLiteral("成功"), QStringLiteral("下载失败"), QStringLiteral("准备更新")}));
    // The aborted download leaves the existing big.bin as it was.
    EXPECT_EQ(Read(prog(QStringLiteral("big.bin"))), "old big");
    EXPECT_FALSE(engine.fullUpdateDone());
    // A run where any row did not succeed leaves HaveNew at "1", so the next check offers the
    // update again.
    EXPECT_EQ(haveNew(), QStringLiteral("1"));
    EXPECT_TRUE(dayLog().contains(QStringLiteral("ERROR,DownLoadFile,下载已取消！")));
}

// f3.txt is never served, so its download fails: f1 and f2 are installed before it, and f4 and f5
// after it are never tried.
TEST_F(UpdaterInstall, DownloadFailureInRowThreeOfFive) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    Write(prog(QStringLiteral("CsqxConfig.ini")), "");
    Write(prog(QStringLiteral("f1.txt")), "old 1");
    Write(prog(QStringLiteral("f2.txt")), "old 2");
    // [RegFile] names com.dll, which does not exist in the folder, so registering it must fail;
    // [DeleteFiles] names f1.txt, which is also downloaded.
    serve(QStringLiteral("upd/update.dat"),
          "[FileVer]\nf1.txt=1\nf2.txt=1\nf3.txt=1\nf4.txt=1\nf5.txt=1\n[RegFile]\ncom.dll=\n"
          "[DeleteFiles]\nf1.txt=\n");
    for (const char* name : {"upd/f1.txt", "upd/f2.txt", "upd/f4.txt", "upd/f5.txt"})
        serve(QString::fromLatin1(name), "new");
    Run run = runUpdate(true, false);
    EXPECT_EQ(Statuses(run.rows),
              (QStringList{QStringLiteral("成功"), QStringLiteral("成功"), QStringLiteral("下载失败"),
                           QStringLiteral("准备更新"), QStringLiteral("准备更新")}));
    // f1.txt keeps its new content although it is listed in [DeleteFiles], because deleting
    // belongs to the finishing steps, which the failed run skips.
    EXPECT_EQ(Read(prog(QStringLiteral("f1.txt"))), "new");
    // f2.txt already existed, so its old content went to the backup folder before the later row
    // failed.
    EXPECT_EQ(Read(run.backupFolder + QStringLiteral("/f2.txt")), "old 2");
    // Registration ran (and failed, as it must here) ...
    EXPECT_TRUE(run.boxes.contains(QStringLiteral("注册组件失败: ") + prog(QStringLiteral("com.dll"))));
    EXPECT_TRUE(dayLog().contains(QStringLiteral("ERROR,注册组件失败:")));
    // ... the finishing steps did not.
    EXPECT_FALSE(run.fullUpdate);
    EXPECT_EQ(haveNew(), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo::exists(prog(QStringLiteral("f1.txt"))));
    // Update.dat keeps the old description, so the next check still finds the files that were not
    // installed.
    EXPECT_EQ(Read(prog(QStringLiteral("Update.dat"))), "[FileVer]\n");
    // A run that did not complete gives no change list.
    EXPECT_TRUE(run.changeList.isEmpty());
}

// Each broken package must fail its row without touching lib.so: one cut in half, one not gzip at
// all, one with trailing bytes and one with a second gzip member.
TEST_F(UpdaterInstall, BrokenPackageLeavesTheOldFile) {
    // The input is 12 × 500 = 6000 bytes, so half of the packed body is a cut-off stream rather
    // than a near-empty one.
    const QByteArray packed = Gzip(QByteArray("new content ").repeated(500));
    for (const QByteArray& broken : {packed.left(packed.size() / 2), QByteArray("not gzip at all"),
                                     packed + "trailing garbage", packed + Gzip("a second member")}) {
        // Both files are written again on every pass, so each broken package starts from the same
        // state.
        Write(prog(QStringLiteral("Update.dat")), "[FileVer]\nlib.so=1.0\n");
        Write(prog(QStringLiteral("lib.so")), "old library", 0700);
        serve(QStringLiteral("upd/update.dat"), "[FileVer]\nlib.so.gz=2.0\n");
        serve(QStringLiteral("upd/lib.so.gz"), broken);
        Run run = runUpdate(true, false);
        EXPECT_EQ(Statuses(run.rows), QStringList{QStringLiteral("升级失败")});
        EXPECT_EQ(Read(prog(QStringLiteral("lib.so"))), "old library");
        EXPECT_EQ(ModeOf(prog(QStringLiteral("lib.so"))), 0700);
        EXPECT_FALSE(run.fullUpdate);
        // No lib.so.new-* file may remain, so the temporary file a replacement writes into is
        // removed when unpacking fails.
        EXPECT_EQ(QDir(prog()).entryList({QStringLiteral("lib.so.new-*")}, QDir::Files), QStringList());
    }
}

// Updating Brannock never overwrites the installed file. A good package, packed or plain, lands as
// temp/Brannock with mode 0755 and the run counts as full. A broken package fails its row and
// leaves no copy in temp.
TEST_F(UpdaterInstall, SelfUpdateWaitsInTemp) {
    const struct {
        const char* name;
        QByteArray description;
        QString file;
        QByteArray served;
        bool ok;
    } cases[] = {
        {"packed", "[FileVer]\nBrannock.gz=9.0\nx.txt=1\n", "upd/Brannock.gz",
         Gzip("\x7f"
              "ELF new updater"),
         true},
        {"plain", "[FileVer]\nBrannock=9.0\nx.txt=1\n", "upd/Brannock",
         "\x7f"
         "ELF new updater",
         true},
        {"broken", "[FileVer]\nBrannock.gz=9.0\nx.txt=1\n", "upd/Brannock.gz", "not gzip", false},
    };
    // temp is cleared before each case, so a copy left by an earlier case cannot pass the checks
    // of a later one.
    for (const auto& c : cases) {
        QDir(prog(QStringLiteral("temp"))).removeRecursively();
        Write(prog(QStringLiteral("Update.dat")), "[FileVer]\nBrannock=1.0\n");
        Write(prog(QStringLiteral("Brannock")), "old updater", 0755);
        serve(QStringLiteral("upd/update.dat"), c.description);
        serve(c.file, c.served);
        serve(QStringLiteral("upd/x.txt"), "x");
        Run run = runUpdate(true, false);
        EXPECT_EQ(Read(prog(QStringLiteral("Brannock"))), "old updater") << c.name;
        EXPECT_EQ(run.fullUpdate, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(Statuses(run.rows), QStringList(2, QStringLiteral("成功"))) << c.name;
            // The packed and the plain case must both leave the same unpacked bytes in temp.
            EXPECT_EQ(Read(prog(QStringLiteral("temp/Brannock"))), "\x7f"
                                                                   "ELF new updater")
                << c.name;
            EXPECT_EQ(ModeOf(prog(QStringLiteral("temp/Brannock"))), 0755) << c.name;
        } else {
            EXPECT_EQ(run.rows.front().status, QStringLiteral("升级失败")) << c.name;
            EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("temp/Brannock")))) << c.name;
        }
    }
    // A later full update that removes "temp" spares the waiting updater.
    Write(prog(QStringLiteral("temp/Brannock")), "waiting", 0755);
    // A stale file sits beside the waiting copy; after the full update only Brannock may remain in
    // temp.
    Write(prog(QStringLiteral("temp/stale.txt")), "stale");
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\ny.txt=1\n");
    serve(QStringLiteral("upd/y.txt"), "y");
    Run later = runUpdate(true, false);
    EXPECT_TRUE(later.fullUpdate);
    EXPECT_EQ(Read(prog(QStringLiteral("temp/Brannock"))), "waiting");
    // Neither the downloaded y.txt nor the stale file may remain in temp.
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("temp/y.txt"))));
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("temp/stale.txt"))));
}

// A process running a copy of "sleep" from `path`.
pid_t StartSleeper(const QString& path) {
    // The copy makes the process's executable the file at path rather than /bin/sleep, so the
    // process can be told apart by its location.
    QFile::copy(QStringLiteral("/bin/sleep"), path);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    const pid_t pid = ::fork();
    // The child runs the copy with argv[0] "stub" for 60 seconds; _exit(127) is reached only if
    // execl fails, and it skips the parent's atexit handlers and buffered output.
    if (pid == 0) {
        const QByteArray native = QFile::encodeName(path);
        ::execl(native.constData(), "stub", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Gives the child 100 ms to complete execl before the caller relies on the running copy.
    QThread::msleep(100);
    return pid;
}

bool Alive(pid_t pid) {
    // With WNOHANG, waitpid returns 0 while the child still runs and returns its pid once it has
    // ended, which also reaps it.
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// Each description tries to reach outside the program folder or the database. Each case checks the
// row statuses, whether the run is full, HaveNew, that run.sh outside never ran, that the stub
// outside still lives, that the Desktop folder stays empty and that /tmp/evil.txt does not exist.
// Case-insensitive duplicate keys still give a single "成功" row.
TEST_F(UpdaterInstall, HostileDescriptionsStayInsideTheFolder) {
    const struct {
        const char* name;
        QByteArray description;
        std::function<void(UpdaterInstall&)> prepare;
        QStringList statuses;
        bool full;
    } cases[] = {
        {"absolute key", "[FileVer]\n/tmp/evil.txt=1\nok.txt=1\n", {}, {"升级失败", "成功"}, false},
        {"dot-dot key", "[FileVer]\n../outside/sentinel.txt=1\nok.txt=1\n", {}, {"升级失败", "成功"}, false},
        {"backslash dot-dot key", "[FileVer]\n..\\outside\\sentinel.txt=1\n", {}, {"升级失败"}, false},
        {"symlink out",
         "[FileVer]\nlink/sentinel.txt=1\nok.txt=1\n",
         [](UpdaterInstall& t) {
             ::symlink(QFile::encodeName(t.outside()).constData(),
                       QFile::encodeName(t.prog(QStringLiteral("link"))).constData());
         },
         {"升级失败", "成功"},
         false},
        {"control character", "[FileVer]\nok\x01.txt=1\n", {}, {"升级失败"}, false},
        {"the database", "[FileVer]\nDB/SystemData.db3=9\n", {}, {"升级失败"}, false},
        {"outside keys in every other list",
         "[FileVer]\nok.txt=1\n[DeleteFiles]\n../outside/sentinel.txt=\n/tmp=\nDB/SystemData.db3=\nDB=\n"
         "[OpenFiles]\n../outside/run.sh=\n[CloseFiles]\n../outside/stub=\n[RegFile]\n../outside/x.dll=\n",
         {},
         {"成功"},
         true},
        {"bad OEM values",
         "[FileVer]\nCorvelane=2\n",
         [](UpdaterInstall& t) {
             // Corvelane exists here, so the OEM step has a file to rename; the names from
             // OemInfo.ini point outside the folder and must be refused while the update still
             // succeeds.
             UpdaterSandbox::Write(t.prog(QStringLiteral("Corvelane")), "#!/bin/sh\n", 0755);
             UpdaterSandbox::Write(t.prog(QStringLiteral("OEM/OemInfo.ini")),
                                   "[CompanyInfo]\ndefaultExeFilePath=../outside/sentinel.txt\n"
                                   "defaultShortcutInfo=../../outside/x\n");
         },
         {"成功"},
         true},
        {"empty OEM values",
         "[FileVer]\nCorvelane=2\n",
         [](UpdaterInstall& t) {
             // An empty executable name and ".." as a shortcut name must both be refused without
             // failing the run.
             UpdaterSandbox::Write(t.prog(QStringLiteral("OEM/OemInfo.ini")),
                                   "[CompanyInfo]\ndefaultExeFilePath=\ndefaultShortcutInfo=..\n");
         },
         {"成功"},
         true},
        {"duplicate keys", "[FileVer]\nok.txt=1\nOK.TXT=2\nok.txt=3\n", {}, {"成功"}, true},
        {"planted OemInfo.ini.oem",
         "[FileVer]\nCorvelane=2\n",
         [](UpdaterInstall& t) {
             // An OemInfo.ini.oem at the folder root names a path that climbs through /tmp/.. to
             // the outside sentinel; the run must still succeed without writing there.
             UpdaterSandbox::Write(t.prog(QStringLiteral("OemInfo.ini.oem")),
                                   "[CompanyInfo]\ndefaultExeFilePath=/tmp/../" +
                                       QFile::encodeName(t.outside(QStringLiteral("sentinel.txt"))) +
                                       "\ndefaultShortcutInfo=a/b\n");
         },
         {"成功"},
         true},
    };
    for (const auto& c : cases) {
        // The whole program folder is removed and rebuilt for each case, so a file one case writes
        // cannot affect the next.
        QDir(prog()).removeRecursively();
        // The database file is planted so that the cases naming DB/SystemData.db3 or DB have a
        // target that must stay in place.
        Write(prog(QStringLiteral("DB/SystemData.db3")), "SQLite format 3 (the user's data)");
        Write(prog(QStringLiteral("Update.dat")), "[FileVer]\n");
        Write(outside(QStringLiteral("run.sh")), MarkerScript(outside(QStringLiteral("ran"))), 0755);
        // A sleeper named stub runs outside the folder; the [CloseFiles] key ../outside/stub must
        // not end it.
        const pid_t outsider = StartSleeper(outside(QStringLiteral("stub")));
        if (c.prepare)
            c.prepare(*this);
        serve(QStringLiteral("upd/update.dat"), c.description);
        serve(QStringLiteral("upd/ok.txt"), "ok");
        serve(QStringLiteral("upd/Corvelane"), "#!/bin/sh\necho new\n");
        Run run = runUpdate(true, true);
        EXPECT_EQ(Statuses(run.rows), c.statuses) << c.name;
        EXPECT_EQ(run.fullUpdate, c.full) << c.name;
        EXPECT_EQ(haveNew(), c.full ? QStringLiteral("0") : QStringLiteral("1")) << c.name;
        // Gives any wrongly started script 200 ms to write its marker before the test checks that
        // the marker is absent.
        QThread::msleep(200);
        EXPECT_FALSE(QFileInfo::exists(outside(QStringLiteral("ran")))) << c.name;
        // The sleeper is checked, then killed and reaped, so no process outlives its case.
        EXPECT_TRUE(Alive(outsider)) << c.name;
        ::kill(outsider, SIGKILL);
        ::waitpid(outsider, nullptr, 0);
        // No file of any kind may appear in the sandbox's Desktop folder.
        EXPECT_TRUE(QDir(root() + QStringLiteral("/home/Desktop")).entryList(QDir::Files).isEmpty())
            << c.name;
        expectUntouched();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }
}

// OemInfo.ini names both the program and the shortcut. The updated Corvelane must be installed as
// "Brand App" with the old name gone, and the desktop entry named by defaultShortcutInfo must be
// rewritten to run it.
TEST_F(UpdaterInstall, OemNameAndDesktopEntry) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\nCorvelane=1\n");
    Write(prog(QStringLiteral("Corvelane")), "#!/bin/sh\necho old\n", 0755);
    Write(prog(QStringLiteral("OEM/OemInfo.ini")),
          "[CompanyInfo]\ndefaultExeFilePath=Brand App\ndefaultShortcutInfo=品牌 客户端\n");
    // An entry with that name already exists, so the checks below show it was replaced rather than
    // kept.
    Write(root() + QStringLiteral("/home/Desktop/品牌 客户端.desktop"), "stale entry");
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\nCorvelane=2\n");
    serve(QStringLiteral("upd/Corvelane"), "#!/bin/sh\necho new\n");
    Run run = runUpdate(true, false);
    ASSERT_TRUE(run.fullUpdate);
    EXPECT_EQ(Read(prog(QStringLiteral("Brand App"))), "#!/bin/sh\necho new\n");
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("Corvelane"))));
    const QString entry = root() + QStringLiteral("/home/Desktop/品牌 客户端.desktop");
    const QByteArray text = Read(entry);
    EXPECT_TRUE(text.contains("Type=Application\n"));
    // The path in Exec is quoted because the program name contains a space.
    EXPECT_TRUE(text.contains("Exec=\"" + QFile::encodeName(prog(QStringLiteral("Brand App"))) + "\"\n"));
    EXPECT_TRUE(text.contains("Terminal=false\n"));
    EXPECT_EQ(ModeOf(entry), 0755);
    // desktop-file-validate runs only where it can be found; otherwise the field checks above are
    // the whole test.
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validate.isEmpty()) {
        QProcess p;
        p.start(validate, {entry});
        ASSERT_TRUE(p.waitForFinished(TimeBoundMs(10000)));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    }
}

} // namespace
