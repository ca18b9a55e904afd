// The birthday and holiday reminder window: what it lists, what its commands
// hand on, and its sound, with stand-ins for the composer, the contact
// window and the player.
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "gui/automation/reminder_sound.h"
#include "gui/automation/tip_window.h"
#include "platform/ini.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shared record of the player's calls: each Play path in order, and how many Stops were made.
struct PlayerLog {
    QStringList played;
    int stops = 0;
};

// Each Play appends its path and each Stop bumps the count; the log is held by shared_ptr, so it
// outlives a player that the window destroys or replaces.
class RecordingPlayer : public ReminderSoundPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    void Play(const QString& path) override { m_log->played << path; }
    void Stop() override { ++m_log->stops; }

private:
    std::shared_ptr<PlayerLog> m_log;
};

// A short silent WAV file (8 kHz, 8 bits, mono).
QByteArray SilentWav() {
    // 800 samples at 8000 Hz last 0.1 s; 0x80 is the midpoint of unsigned 8-bit PCM, so every
    // sample is silence.
    const QByteArray samples(800, char(0x80));
    // Writes the lowest byte first, as WAV headers need; for example 836 (0x344) becomes 44 03 00
    // 00.
    auto le32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF) + char((v >> 16) & 0xFF) + char(v >> 24);
    };
    auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    // The RIFF size counts everything after its own eight bytes, 36 header bytes plus the data: 36
    // + 800 = 836. The fmt chunk is 16 bytes: PCM format 1, one channel, 8000 Hz, byte rate 8000
    // (8000 × 1 channel × 1 byte), block align 1 and 8 bits.
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
           le32(8000) + le16(1) + le16(8) + "data" + le32(samples.size()) + samples;
}

// Each test gets the program folder set up by ProgramFolderTest, its own account ini, login
// rights, the seeded contacts below and a window whose sound player, composer and contact hooks
// all report into the fixture's members.
class TipWindow : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The global ini path is saved here and put back in TearDown, so the next test does not
        // inherit this test's SN-TIP.ini.
        m_savedIni = g_strAccountIni;
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TIP.ini"));
        g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
        // 王五 is kept in three groups; 赵六's number begins with "0"; 钱七
        // has no birthday and 孙八 is not due.
        Exec("INSERT INTO ContactList (name,mobileNum,birthDay,perNO,groupID) VALUES "
             "('王五','13812345678','1990-06-03',11,1),('王五','13812345678','1990-06-03',11,2),"
             "('王五','13812345678','1990-06-03',11,3),('赵六','01380000001','1985-06-01',12,1),"
             "('钱七','13900000003','',13,1),('孙八','13900000004','1970-01-01',14,1)");
        m_window = std::make_unique<CDlgTipWnd>(&m_mainWindow);
        // The player shares m_player with the fixture, so tests can still read what was played
        // after the window has taken ownership of the player.
        m_window->SetSoundPlayer(std::make_unique<RecordingPlayer>(m_player));
        // Both hooks only record their input: the composer keeps the last picked list, and the
        // contact hook appends each perNO, so repeats and order stay visible.
        m_window->SetComposerOpener(
            [this](const std::vector<PickedContact>& contacts) { m_picked = contacts; });
        m_window->SetContactOpener([this](qint64 perNO) { m_shownContacts.push_back(perNO); });
    }
    // The window is destroyed first, while the rights and ini globals it may read are still set;
    // only then are they restored.
    void TearDown() override {
        m_window.reset();
        g_pLoginRights.reset();
        g_strAccountIni = m_savedIni;
        ProgramFolderTest::TearDown();
    }
    // An ASSERT inside a void helper leaves only Exec, not the test, but the failure still reports
    // the SQLite error text.
    static void Exec(const std::string& sql) {
        std::string error;
        ASSERT_EQ(ExecSql(&error, g_pDB, sql), SQLITE_OK) << error;
    }
    QTableWidget* List() { return Child<QTableWidget>(*m_window, TipControl::List); }
    // Joins each row's cells with '|', so a birthday row reads like "赵六|01380000001|06-01".
    QStringList Rows() {
        QStringList rows;
        for (int r = 0; r < List()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < List()->columnCount(); ++c)
                cells << List()->item(r, c)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QStringList Headers() {
        QStringList headers;
        for (int c = 0; c < List()->columnCount(); ++c)
            headers << List()->horizontalHeaderItem(c)->text();
        return headers;
    }
    bool ActionEnabled(TipCommand id) { return Child<QAction>(*m_window->ContextMenu(), id)->isEnabled(); }
    // Writes Auto5 and Content5 under SysSetting in the current account ini, the two keys the
    // sound tests vary.
    void WriteSound(const QString& auto5, const QString& path) {
        ASSERT_TRUE(
            ini::WriteStrings(g_strAccountIni, QStringLiteral("SysSetting"),
                              {{QStringLiteral("Auto5"), auto5}, {QStringLiteral("Content5"), path}}));
    }

    QString m_savedIni;
    QWidget m_mainWindow;
    std::unique_ptr<CDlgTipWnd> m_window;
    // Created at construction, so the log already exists when SetUp hands it to the player.
    std::shared_ptr<PlayerLog> m_player = std::make_shared<PlayerLog>();
    std::vector<PickedContact> m_picked;
    std::vector<qint64> m_shownContacts;
};

const std::vector<HOLIDAYCONTENT> kHolidays{{QStringLiteral("2025-06-01"), QStringLiteral("儿童节")}};

TEST_F(TipWindow, BirthdaysListedOnceEachAndHandedOnWithTheirContacts) {
    // A repeated number, a number nobody has and one without a birthday.
    m_window->SetLists({QStringLiteral("13812345678"), QStringLiteral("01380000001"),
                        QStringLiteral("13812345678"), QStringLiteral("13700000000"),
                        QStringLiteral("13900000003")},
                       {});
    // With no holidays given, tab 1 (birthdays) is the one shown.
    EXPECT_EQ(m_window->ShownTab(), 1);
    EXPECT_TRUE(Child<QPushButton>(*m_window, TipControl::BirthdayTab)->isChecked());
    EXPECT_EQ(Headers(), (QStringList{"姓名", "手机号码", "生日"}));
    // The repeated number and 王五's three group rows give one row. 13700000000 matches nobody and
    // 钱七 has an empty birthday, so neither shows. 赵六 keeps its leading zero and comes first
    // although its number was passed second.
    EXPECT_EQ(Rows(), (QStringList{"赵六|01380000001|06-01", "王五|13812345678|06-03"}));

    EXPECT_FALSE(ActionEnabled(TipCommand::SendSms)) << "nothing selected";
    List()->selectAll();
    EXPECT_TRUE(ActionEnabled(TipCommand::SendSms));
    EXPECT_TRUE(ActionEnabled(TipCommand::ShowContact));
    // With both rows selected, the composer gets one entry per row, in row order, each with its
    // number, name and perNO.
    Child<QAction>(*m_window->ContextMenu(), TipCommand::SendSms)->trigger();
    ASSERT_EQ(m_picked.size(), 2u);
    EXPECT_EQ(m_picked[0].number, "01380000001");
    EXPECT_EQ(m_picked[0].name, "赵六");
    EXPECT_EQ(m_picked[0].perNO, 12);
    EXPECT_EQ(m_picked[1].number, "13812345678");
    EXPECT_EQ(m_picked[1].perNO, 11);

    List()->clearSelection();
    // Row 1 is 王五, so the contact hook must receive perNO 11.
    List()->selectRow(1);
    Child<QAction>(*m_window->ContextMenu(), TipCommand::ShowContact)->trigger();
    EXPECT_EQ(m_shownContacts, (std::vector<qint64>{11}));
}

// An operator whose numbers are masked sees them masked; the composer still
// gets the real number.
TEST_F(TipWindow, MaskedNumbersShownButRealOnesSent) {
    QStringList rights(21, QStringLiteral("1"));
    rights[0] = QStringLiteral("OP");
    g_pLoginRights = std::make_unique<QStringList>(rights);
    m_window->SetLists({QStringLiteral("13812345678")}, {});
    EXPECT_EQ(Rows(), QStringList{"王五|138****5678|06-03"});
    List()->selectRow(0);
    // The command is called directly rather than through the menu, so it is checked apart from the
    // action's enabled state.
    m_window->OnMenuCommand(TipCommand::SendSms);
    ASSERT_EQ(m_picked.size(), 1u);
    EXPECT_EQ(m_picked[0].number, "13812345678");
}

TEST_F(TipWindow, HolidaysWinAndTheCommandsStayOnTheBirthdayTab) {
    m_window->SetLists({QStringLiteral("13812345678")}, kHolidays);
    // When there are holidays, tab 0 is shown first even though a birthday is due too.
    EXPECT_EQ(m_window->ShownTab(), 0);
    EXPECT_TRUE(Child<QPushButton>(*m_window, TipControl::HolidayTab)->isChecked());
    EXPECT_EQ(Child<QPushButton>(*m_window, TipControl::HolidayTab)->text(), "节日");
    EXPECT_EQ(Headers(), (QStringList{"节日名称", "节日日期"}));
    EXPECT_EQ(Rows(), QStringList{"儿童节|2025-06-01"});

    List()->selectRow(0);
    EXPECT_FALSE(ActionEnabled(TipCommand::SendSms));
    EXPECT_FALSE(ActionEnabled(TipCommand::ShowContact));
    // Even when called directly on the holiday tab, neither command reaches its hook.
    m_window->OnMenuCommand(TipCommand::SendSms);
    m_window->OnMenuCommand(TipCommand::ShowContact);
    EXPECT_TRUE(m_picked.empty());
    EXPECT_TRUE(m_shownContacts.empty());

    // The birthday list passed to SetLists is kept behind the holiday tab, and switching back and
    // forth redraws each list.
    Click(*m_window, TipControl::BirthdayTab);
    EXPECT_EQ(m_window->ShownTab(), 1);
    EXPECT_EQ(Rows(), QStringList{"王五|13812345678|06-03"});
    List()->selectRow(0);
    m_window->OnMenuCommand(TipCommand::ShowContact);
    EXPECT_EQ(m_shownContacts, (std::vector<qint64>{11}));
    Click(*m_window, TipControl::HolidayTab);
    EXPECT_EQ(Rows(), QStringList{"儿童节|2025-06-01"});
}

TEST_F(TipWindow, SoundOnlyWhenAuto5IsExactlyOne) {
    const QString wav = m_folder->file(QStringLiteral("ring.wav"));
    m_folder->writeFile(QStringLiteral("ring.wav"), SilentWav());
    const struct {
        const char* auto5;
        bool due;
        bool plays;
    } cases[] = {
        {"1", true, true}, {"0", true, false}, {"01", true, false}, {"", true, false}, {"1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.auto5) + (c.due ? " due" : " nothing due"));
        WriteSound(QString::fromLatin1(c.auto5), wav);
        // The window is reused across cases, so earlier plays are cleared before each SetLists.
        m_player->played.clear();
        m_window->SetLists(
            c.due ? std::vector<QString>{QStringLiteral("13812345678")} : std::vector<QString>{}, {});
        EXPECT_EQ(m_player->played, c.plays ? QStringList{wav} : QStringList{});
    }
}

TEST_F(TipWindow, MissingSoundFileIsLoggedAndTheWindowShowsSilently) {
    const QString missing = m_folder->file(QStringLiteral("gone.wav"));
    WriteSound(QStringLiteral("1"), missing);
    // A holiday alone is enough to make the window want to play, so the missing file is really
    // tried.
    m_window->SetLists({}, kHolidays);
    m_window->show();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_player->played.isEmpty());
    // The log line must name the missing path; on failure the whole run log is printed.
    EXPECT_TRUE(runLog().contains("ERROR,CDlgTipWnd,sound cannot be played: " + missing))
        << runLog().toStdString();
}

TEST_F(TipWindow, ClosingHidesAndStopsAndTheNextListsShowAgain) {
    m_folder->writeFile(QStringLiteral("ring.wav"), SilentWav());
    WriteSound(QStringLiteral("1"), m_folder->file(QStringLiteral("ring.wav")));
    m_window->SetLists({QStringLiteral("13812345678")}, {});
    m_window->show();
    // Stops are counted from here on, since stops made before closing must not satisfy the check.
    const int stopsBefore = m_player->stops;
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_GT(m_player->stops, stopsBefore);

    m_window->SetLists({QStringLiteral("01380000001")}, kHolidays);
    m_window->show();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->ShownTab(), 0);
    Click(*m_window, TipControl::BirthdayTab);
    EXPECT_EQ(Rows(), QStringList{"赵六|01380000001|06-01"});
    // Two plays in total, one for each SetLists call with something due, so reopening after close
    // sounds again.
    EXPECT_EQ(m_player->played.size(), 2);

    // Esc closes it the same way.
    const int stops = m_player->stops;
    SendKey(m_window.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_GT(m_player->stops, stops);
}

// A separate suite, so screenshot runs can be selected or skipped by name.
class TipWindowScreenshots : public TipWindow {};

TEST_F(TipWindowScreenshots, Birthdays) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        // The window is rebuilt for each language, so its texts come from the language now in
        // effect; no composer or contact hooks are needed for a picture.
        m_window = std::make_unique<CDlgTipWnd>(&m_mainWindow);
        m_window->SetSoundPlayer(std::make_unique<RecordingPlayer>(m_player));
        m_window->SetLists({QStringLiteral("13812345678"), QStringLiteral("01380000001")}, {});
        m_window->show();
        // Pending events are processed so the window has laid out and painted before grab().
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_window->grab().save(path("birthday-tips.png")));
    });
}

} // namespace
