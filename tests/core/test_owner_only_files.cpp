// What the program keeps for the user (logs, send records, the cloud copy's
// files, the run marker) is the owner's alone whatever the umask, and a start
// narrows what an older run left open to others without touching anything
// that is not the program's own data.
#include "core/compress.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/startup.h"
#include "platform/private_files.h"

#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the file, then sets its mode with chmod, so the result does not depend on the umask. The
// default 0644 stands for what an older run left readable to others. A failed ASSERT returns only
// from this helper.
void WriteWide(const QString& path, const QByteArray& content = "x", int mode = 0644) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

// Every file beneath `folder` (links not followed) with its mode.
std::vector<std::pair<QString, int>> FilesBeneath(const QString& folder) {
    std::vector<std::pair<QString, int>> files;
    // Without FollowSymlinks the iterator does not enter linked folders, so the modes of what a
    // link names are never judged.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.emplace_back(path, PermissionBits(path));
    }
    return files;
}

// One kind of user data: how the program's own code makes it, and the folder whose files must all
// come out 0600.
struct MadeFile {
    const char* what;
    // Makes the file through the program's own code; true when it did.
    std::function<bool()> make;
    const char* folder; // relative to the program folder
};

// Under umask 022 a plain create would give 0644 files and 0755 folders, so 0600 and 0700 can come
// only from the program's own code.
TEST(OwnerOnlyFiles, EachKindOfUserDataIsMadeOwnerOnlyWhateverTheUmask) {
    const MadeFile cases[] = {
        {"run log",
         [] {
             LOG_FILE log;
             const bool ok = LogOpen(log, "run.txt", 1);
             LogWrite(log, "message text");
             LogClose(log);
             return ok;
         },
         "enc"},
        {"plain log",
         [] {
             LOG_FILE log;
             const bool ok = LogOpen(log, "other.txt", 0);
             LogClose(log);
             return ok;
         },
         "Log"},
        {"send records",
         [] {
             const bool ok = SendInfoOpen("2026-03-04");
             SendInfoWrite("13800000000");
             SendInfoClose();
             return ok;
         },
         "SendInfo"},
        {"run marker",
         [] {
             LOG_FILE log;
             LogOpen(log, "run.txt", 1);
             LogClose(log);
             // Removes the log files so that only the marker is left in "enc" to be judged; the
             // LogOpen above only made the folder the marker shares.
             for (const QString& f : QDir(AppPath(QStringLiteral("enc"))).entryList(QDir::Files))
                 QFile::remove(AppPath(QStringLiteral("enc/") + f));
             MarkRunStarted();
             return QFile::exists(RunMarkerPath());
         },
         "enc"},
        {"compressed cloud copy",
         [] {
             // The source stands outside the folder judged.
             QTemporaryDir outside;
             // The source lies outside the program folder, so its deliberate 0644 cannot show up
             // among the files judged.
             const QString source = outside.path() + QStringLiteral("/plain.db3");
             WriteWide(source, QByteArray(5000, 'a'), 0644);
             return CompressFile(AppPath(QStringLiteral("work/copy.db3.gz")), source);
         },
         "work"},
        {"inflated cloud copy",
         [] {
             QTemporaryDir outside;
             const QString source = outside.path() + QStringLiteral("/plain.db3");
             const QString packed = outside.path() + QStringLiteral("/copy.gz");
             WriteWide(source, QByteArray(5000, 'b'), 0644);
             return CompressFile(packed, source) &&
                    UncompressFile(packed, AppPath(QStringLiteral("work/copy.db3")));
         },
         "work"},
    };
    for (const MadeFile& c : cases) {
        SCOPED_TRACE(c.what);
        const UmaskScope umask(022);
        // A fresh program folder for each case, so no case sees files left by another.
        ProgramFolder folder;
        if (QString(QLatin1String(c.folder)) == QLatin1String("work"))
            ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("work"))));
        ASSERT_TRUE(c.make());
        const QString made = folder.file(QLatin1String(c.folder));
        if (QString(QLatin1String(c.folder)) != QLatin1String("work"))
            EXPECT_EQ(PermissionBits(made), 0700);
        const auto files = FilesBeneath(made);
        ASSERT_FALSE(files.empty());
        for (const auto& [path, mode] : files)
            EXPECT_EQ(mode, 0600) << path.toStdString();
    }
}

// LogOpen does more than set the mode when it creates a file: reopening a log that was widened to
// 0644 brings it back to 0600.
TEST(OwnerOnlyFiles, AnOldLogOpenToOthersIsNarrowedWhenItIsWrittenAgain) {
    const UmaskScope umask(022);
    ProgramFolder folder;
    LOG_FILE log;
    ASSERT_TRUE(LogOpen(log, "run.txt", 1));
    // The file name carries the date LogOpen chose, read back from the log handle.
    const QString path =
        folder.file(QStringLiteral("enc/run.txt_%1.enc").arg(QString::fromStdString(log.date)));
    LogClose(log);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(LogOpen(log, "run.txt", 1));
    LogClose(log);
    EXPECT_EQ(PermissionBits(path), 0600);
}

// The program folder as an older run (umask 022) left it, a log folder of
// DLL_LOG.INI's naming elsewhere, and files that are not the program's data.
TEST(OwnerOnlyFiles, StartNarrowsTheProgramsDataAndNothingElse) {
    const UmaskScope umask(022);
    ProgramFolder folder;
    QTemporaryDir logRoot;
    QTemporaryDir userFolder;
    ASSERT_TRUE(logRoot.isValid() && userFolder.isValid());
    const QString export_ = userFolder.path() + QStringLiteral("/contacts.csv");
    WriteWide(export_);
    // LogPath points the logs at a root outside the program folder, so narrowing has to find them
    // there too.
    WriteWide(folder.file(QStringLiteral("DLL_LOG.INI")),
              "[Set]\r\nLogPath=" + QFile::encodeName(logRoot.path()) + "\r\n");

    const char* const privateFiles[] = {"DB/SystemData.db3",
                                        "DB/EmailToSmsData.db3",
                                        "DbBak/2026-01-02.db3",
                                        "TempSyncDB/SN-1.db3",
                                        "TempSyncDB/SN-1.db3.gz",
                                        "enc/run.txt_2026-01-02.enc",
                                        "enc/old/deep.enc",
                                        "Log/Brannock_2026-01-02.txt",
                                        "SendInfo/20260102.txt",
                                        "ProxyInfo.ini",
                                        "SN-1.ini",
                                        "proxyinfo.INI"};
    for (const char* name : privateFiles)
        WriteWide(folder.file(QLatin1String(name)));
    // The logs go to a folder named like the program folder under that root.
    const QString logs = logRoot.path() + QLatin1Char('/') + QFileInfo(folder.path()).fileName();
    WriteWide(logs + QStringLiteral("/enc/run.txt_2026-01-02.enc"));
    WriteWide(logs + QStringLiteral("/SendInfo/20260102.txt"));
    const char* const sharedFiles[] = {"CsqxConfig.ini",  "ServerInfo.ini", "Language.ini",
                                       "OEM/OemInfo.ini", "Update.dat",     "MMS/card.mms"};
    for (const char* name : sharedFiles)
        WriteWide(folder.file(QLatin1String(name)));
    // The executable stays 0755: narrowing touches only data files.
    WriteWide(folder.file(QStringLiteral("Corvelane")), "#!/bin/sh\n", 0755);
    // Links lead out of the program's data: neither they nor what they name change.
    ASSERT_EQ(::symlink(QFile::encodeName(export_).constData(),
                        QFile::encodeName(folder.file(QStringLiteral("enc/export-link"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(userFolder.path()).constData(),
                        QFile::encodeName(folder.file(QStringLiteral("DbBak/folder-link"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(export_).constData(),
                        QFile::encodeName(folder.file(QStringLiteral("Account.ini"))).constData()),
              0);
    // All three roots are set to 0755 first, so the checks below show that narrowing left them as
    // they were.
    for (const QString& other : {logRoot.path(), userFolder.path(), folder.path()})
        ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0755), 0);

    NarrowProgramData();

    for (const char* name : privateFiles)
        EXPECT_EQ(PermissionBits(folder.file(QLatin1String(name))), 0600) << name;
    // Each data folder, down to the nested enc/old, becomes 0700.
    for (const char* name : {"DB", "DbBak", "TempSyncDB", "enc", "enc/old", "Log", "SendInfo"})
        EXPECT_EQ(PermissionBits(folder.file(QLatin1String(name))), 0700) << name;
    EXPECT_EQ(PermissionBits(logs + QStringLiteral("/enc")), 0700);
    EXPECT_EQ(PermissionBits(logs + QStringLiteral("/enc/run.txt_2026-01-02.enc")), 0600);
    EXPECT_EQ(PermissionBits(logs + QStringLiteral("/SendInfo/20260102.txt")), 0600);

    for (const char* name : sharedFiles)
        EXPECT_EQ(PermissionBits(folder.file(QLatin1String(name))), 0644) << name;
    EXPECT_EQ(PermissionBits(folder.file(QStringLiteral("DLL_LOG.INI"))), 0644);
    EXPECT_EQ(PermissionBits(folder.file(QStringLiteral("Corvelane"))), 0755);
    // MMS holds shared files only, so its folder keeps the 0755 the umask gave it.
    EXPECT_EQ(PermissionBits(folder.file(QStringLiteral("MMS"))), 0755);
    for (const QString& other : {logRoot.path(), userFolder.path(), folder.path()})
        EXPECT_EQ(PermissionBits(other), 0755) << other.toStdString();
    EXPECT_EQ(PermissionBits(export_), 0644);
}

} // namespace
