/*
 * Gives each test a temporary folder that serves as the program directory while the folder object
 * lives, and resets that directory to empty when it is destroyed. ProgramFolderTest builds on it:
 * SetUp creates the folder, then opens the run log and the database, and TearDown closes them in
 * reverse order.
 */
#include "tests/support/program_folder.h"

#include "core/database.h"
#include "core/log.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString TemplatePath(const QString& nameTemplate) {
    // With an empty template, a folder name like "<application name>-XXXXXX" is used under the
    // system temp path.
    const QString name = nameTemplate.isEmpty()
                             ? QCoreApplication::applicationName() + QStringLiteral("-XXXXXX")
                             : nameTemplate;
    return QDir::tempPath() + QLatin1Char('/') + name;
}

} // namespace

ProgramFolder::ProgramFolder(const QString& nameTemplate) : m_dir(TemplatePath(nameTemplate)) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary program folder");
    SetAppDirectory(m_dir.path());
}

ProgramFolder::~ProgramFolder() {
    SetAppDirectory(QString());
}

void ProgramFolder::writeFile(const QString& relative, const QByteArray& content) const {
    const QString path = file(relative);
    // Creates any missing parent folders first, so a nested relative path can be written in one
    // call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ProgramFolder::readFile(const QString& relative) const {
    QFile f(file(relative));
    // A missing or unreadable file gives an empty array, not an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ProgramFolderTest::SetUp() {
    m_folder = std::make_unique<ProgramFolder>();
    g_logRun.daily = 1;
    ASSERT_TRUE(LogOpen(g_logRun, "run.txt", 1));
    ASSERT_EQ(OpenDatabase(), 0);
}

void ProgramFolderTest::TearDown() {
    // The database and log are closed before the folder is reset, while the folder is still the
    // program directory.
    CloseDatabase();
    LogClose(g_logRun);
    m_folder.reset();
}

// The date in the name is the one g_logRun holds, not today's date.
QString ProgramFolderTest::runLog() const {
    const QString name = QStringLiteral("enc/run.txt_%1.enc").arg(QString::fromStdString(g_logRun.date));
    return QString::fromUtf8(m_folder->readFile(name));
}
