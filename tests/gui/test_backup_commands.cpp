/*
 * Tests the backup and restore commands against the database in a temporary program folder. The
 * fixture seeds two contacts and installs a message-box recorder. SetNextFileName queues the
 * answer the next file dialog gives, and ContactNames reads a connection's names in a fixed order
 * so contents can be compared. The backup test checks the proposed name, that a cancel shows
 * nothing, and that each chosen target gives one information box while the live database stays
 * usable. The restore test runs a table of outcomes through RestoreDatabase's stop and resume
 * callbacks.
 */
#include "core/database.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/main/backup_commands.h"
#include "gui/widgets/modal_runner.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Works on any connection, including a second one opened on a backup file; the pinyin collation
// gives an order that does not depend on insertion order.
QStringList ContactNames(sqlite3* db) {
    QStringList names;
    SqlStatement st(db, "SELECT name FROM ContactList ORDER BY name COLLATE pinyin");
    while (st.step() == SQLITE_ROW)
        names << st.qtext(0);
    return names;
}

class DbBackup : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Both contacts go in before the recorder exists, so only boxes raised by the commands
        // under test are recorded.
        ASSERT_EQ(ExecSql(nullptr, g_pDB,
                          "INSERT INTO ContactList (name, perNO) VALUES ('张三', 1);"
                          "INSERT INTO ContactList (name, perNO) VALUES ('阿明', 2);"),
                  SQLITE_OK);
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void TearDown() override {
        // Resets the queued dialog answer so one test's choice cannot be handed to the next test's
        // file dialog.
        SetNextFileName(std::nullopt);
        m_boxes.reset();
        ProgramFolderTest::TearDown();
    }
    // Pinyin order puts 阿明 (a) before 张三 (zhang), matching what ContactNames returns for the
    // seeded rows.
    static QStringList Original() { return {QStringLiteral("阿明"), QStringLiteral("张三")}; }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

TEST_F(DbBackup, BackupCommandProposesTodayAndReports) {
    // An empty name answers the file dialog as a cancel. A name must still have been proposed, but
    // no box may appear.
    SetNextFileName(QString()); // cancelled
    BackupDatabase(nullptr);
    // The proposal is today's date followed by _csqx, for example 2024-12-01_csqx.
    EXPECT_EQ(LastProposedFileName(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + "_csqx");
    EXPECT_TRUE(m_boxes->shown().empty());

    // The first case chooses "mine" without an extension, so the backup lands on this existing
    // mine.bak. Exactly one box is expected, so no overwrite question may be asked.
    m_folder->writeFile("mine.bak", "an older backup, replaced without a question");
    struct Case {
        QString chosen;
        int id;
    } cases[] = {
        {m_folder->file("mine"), 354}, // the default extension is added
        {SystemDatabasePath(), 355},
    };
    // Each target must give exactly one information box, whose text is that case's string-table
    // entry. This includes the live database's own path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        m_boxes->clear();
        SetNextFileName(c.chosen);
        BackupDatabase(nullptr);
        const auto shown = m_boxes->shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, LoadStr(c.id));
        EXPECT_EQ(shown[0].type, mb::IconInformation | mb::Ok);
        EXPECT_EQ(ContactNames(g_pDB), Original()); // the database stayed open
    }
    // Opening the copy on its own connection and finding both names shows that mine.bak's old text
    // was replaced by a real database.
    sqlite3* copy = OpenConnection(m_folder->file("mine.bak"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ContactNames(copy), Original());
    CloseConnection(copy);
}

TEST_F(DbBackup, RestoreCommandReportsEachOutcome) {
    // good.bak is taken while both contacts exist. The later delete leaves the live database with
    // only 张三, so a successful restore is visible as 阿明 coming back.
    SetNextFileName(m_folder->file("good.bak"));
    BackupDatabase(nullptr);
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM ContactList WHERE name='阿明'"), SQLITE_OK);
    // short.bak holds only a cut-off header string, too short to be a database file.
    m_folder->writeFile("short.bak", "SQLite forma");

    const QString failed = QStringLiteral("恢复数据失败！");
    // stopWorkers runs inside the stop callback. end is RestoreDatabase's expected return value,
    // and stops and resumes are the expected callback counts. The restored case comes last because
    // afterwards g_pDB is null.
    struct Case {
        const char* what;
        QString chosen;
        std::function<void()> stopWorkers;
        QString text; // empty: no box
        unsigned type;
        bool end;
        int stops;
        int resumes;
    } cases[] = {
        {"cancelled", QString(), {}, QString(), 0, false, 0, 0},
        {"short file", m_folder->file("short.bak"), {}, LoadStr(358), mb::IconError, false, 0, 0},
        {"copy lost before the swap", m_folder->file("good.bak"),
         [] { QFile::remove(SystemDatabasePath() + ".tmp"); }, failed, mb::IconError, false, 1, 1},
        {"restored", m_folder->file("good.bak"), {}, LoadStr(360), mb::IconInformation, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes->clear();
        SetNextFileName(c.chosen);
        int stops = 0;
        int resumes = 0;
        size_t boxesAtResume = 0;
        // The first callback counts stops and may sabotage the restore. The second counts resumes
        // and notes how many boxes had been shown by then.
        const bool end = RestoreDatabase(
            nullptr,
            [&] {
                ++stops;
                // In the "copy lost" case, removing the .tmp file beside the system database while
                // workers are stopped makes the swap fail. That case expects one resume, so
                // workers are restarted after the failure.
                if (c.stopWorkers)
                    c.stopWorkers();
            },
            [&] {
                ++resumes;
                boxesAtResume = m_boxes->shown().size();
            });
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(resumes, c.resumes);
        // Zero here means the resume ran before the failure box was shown. Cases without a resume
        // keep the initial zero.
        EXPECT_EQ(boxesAtResume, 0u); // running again before the failure is shown
        const auto shown = m_boxes->shown();
        if (c.text.isEmpty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.text);
            EXPECT_EQ(shown[0].type, c.type | mb::Ok);
        }
        // Every case that does not end leaves the open database untouched, still holding only 张三.
        if (!c.end) {
            ASSERT_NE(g_pDB, nullptr);
            EXPECT_EQ(ContactNames(g_pDB), QStringList{QStringLiteral("张三")});
        }
    }
    // After the successful restore g_pDB is null. Reopening shows both names, so good.bak's
    // content replaced the live file.
    EXPECT_EQ(g_pDB, nullptr);
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(ContactNames(g_pDB), Original());
}

} // namespace
