// The shipped settings files and pictures in the program folder of a build:
// laid out by the build itself, so that no start finds them absent, and never
// over a file the user has there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kDefaults = QStringLiteral(CORVELANE_SOURCE_DIR) + QStringLiteral("/resources/defaults");

QStringList ShippedFiles() {
    QStringList names;
    QDirIterator it(kDefaults, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(kDefaults).relativeFilePath(it.next());
    names.sort();
    return names;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program started from a fresh build would write its first key into a
// missing OEM file and so make one without the product's name.
TEST(ProgramFolder, TheBuildLaysOutTheShippedFiles) {
    const QString folder = QFileInfo(QStringLiteral(CORVELANE_MAIN_PROGRAM)).path();
    const QStringList shipped = ShippedFiles();
    ASSERT_TRUE(shipped.contains(QStringLiteral("OEM/OemInfo.ini")));
    for (const QString& name : shipped)
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
}

TEST(ProgramFolder, LayingOutAddsWhatIsMissingAndKeepsTheUsersFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto layOut = [&] {
        QProcess p;
        p.start(QStringLiteral(CORVELANE_CMAKE_COMMAND),
                {QStringLiteral("-DSOURCE=") + kDefaults, QStringLiteral("-DTARGET=") + dir.path(),
                 QStringLiteral("-P"), QStringLiteral(CORVELANE_LAY_OUT_DEFAULTS)});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // The user's own OEM file, partial as a program makes it.
    const QString oem = dir.filePath(QStringLiteral("OEM/OemInfo.ini"));
    const QByteArray users("[System]\nUpdateIndexValue=3\n");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("OEM"))));
    {
        QFile f(oem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(users) == users.size());
    }
    ASSERT_TRUE(layOut());
    EXPECT_EQ(Read(oem), users);
    for (const QString& name : ShippedFiles()) {
        if (name == QLatin1String("OEM/OemInfo.ini"))
            continue;
        EXPECT_EQ(Read(dir.filePath(name)), Read(kDefaults + QLatin1Char('/') + name)) << name.toStdString();
    }

    // A laid-out file the user changed afterwards stays changed.
    const QString picture = dir.filePath(QStringLiteral("OEM/start.png"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("mine") == 4);
    }
    ASSERT_TRUE(layOut());
    EXPECT_EQ(Read(picture), QByteArray("mine"));
    EXPECT_EQ(Read(oem), users);
}

} // namespace
