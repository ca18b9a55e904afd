// The converter's window offscreen, with the message boxes recorded.
#include "converter/app/keldrune_dlg.h"
#include "core/database.h"
#include "core/startup.h"
#include "core/string_table.h"
#include "platform/ini.h"
#include "tests/converter/converter_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

class ConverterWindow : public ConverterTest {
protected:
    // The window ends a main program through the inbox: only this folder's.
    void SetUp() override {
        // The new runtime folder is given owner-only permissions and set as XDG_RUNTIME_DIR. The
        // old value is saved and put back in TearDown.
        ConverterTest::SetUp();
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QString runtime = m_folder->file(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        ConverterTest::TearDown();
    }
    QByteArray m_savedRuntime;
    QString config() const { return m_folder->file(QStringLiteral("CsqxConfig.ini")); }
    // Tests take an empty result as a folder never marked as converted.
    QString haveConvert() const {
        return ini::ReadString(config(), QStringLiteral("HaveConvert"), QStringLiteral("default"));
    }
    // The start button is the child named "1002" and the progress bar the one named "1003". Both
    // are looked up by object name.
    static bool startVisible(CKeldruneDlg& dialog) { return !Child<QPushButton>(dialog, "1002")->isHidden(); }
    static bool barVisible(CKeldruneDlg& dialog) { return !Child<QProgressBar>(dialog, "1003")->isHidden(); }
    // Waits until a started conversion has ended one way or the other.
    static bool settled(CKeldruneDlg& dialog) {
        // A failed run ends with the start button shown again, and a successful one with the
        // dialog accepted, so either ends the wait.
        return WaitUntil(
            [&] { return !dialog.running() && (dialog.result() == IDOK || startVisible(dialog)); },
            std::chrono::milliseconds(TimeBoundMs(10000)));
    }
    MessageBoxRecorder m_boxes;
};

TEST_F(ConverterWindow, AnyArgumentConvertsByItselfAndNeverReplacesAnEarlierCopy) {
    m_folder->writeFile(QStringLiteral("crm.mdb.Cov"), "an earlier copy");
    const QByteArray original = FileBytes(source());
    CKeldruneDlg dialog(true, m_folder->path());
    dialog.show();
    EXPECT_TRUE(Child<QPushButton>(dialog, "21004")->isHidden()) << "no browsing in auto mode";
    // No rows before the timer shows the auto-mode run starts only after show(), from a timer.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ContactList"), "0") << "nothing before the timer";

    ASSERT_TRUE(
        WaitUntil([&] { return dialog.result() == IDOK; }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("转换成功.请重启客户端.")});
    EXPECT_EQ(haveConvert(), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(source()));
    // An earlier ".Cov" file is never replaced. The source goes to ".Cov1" instead.
    EXPECT_EQ(m_folder->readFile(QStringLiteral("crm.mdb.Cov")), QByteArray("an earlier copy"));
    EXPECT_EQ(m_folder->readFile(QStringLiteral("crm.mdb.Cov1")), original);
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ContactList"), "6");
}

TEST_F(ConverterWindow, EarlierConversionAsksFirstEvenInAutoMode) {
    ini::WriteString(config(), QStringLiteral("HaveConvert"), QStringLiteral("default"), QStringLiteral("1"));
    // The queued No answers the warning that an earlier conversion was done. The dialog must stay
    // open and keep the source.
    m_boxes.queueAnswer(IDNO);
    CKeldruneDlg dialog(true, m_folder->path());
    dialog.show();
    ASSERT_TRUE(
        WaitUntil([&] { return !m_boxes.texts().isEmpty(); }, std::chrono::milliseconds(TimeBoundMs(5000))));
    EXPECT_EQ(m_boxes.texts(),
              QStringList{QStringLiteral(
                  "您已经转换过数据，若重复转换会导致数据重复以及错乱，您确定要再转换一次吗？")});
    EXPECT_EQ(m_boxes.shown().front().type, mb::IconWarning | mb::YesNo);
    // Lets the answered box's effects reach the window before its state is checked.
    QApplication::processEvents();
    EXPECT_TRUE(startVisible(dialog));
    EXPECT_FALSE(dialog.running());
    EXPECT_EQ(dialog.result(), kStayedOpen);
    EXPECT_TRUE(QFileInfo::exists(source()));
}

TEST_F(ConverterWindow, ManualModeControls) {
    CKeldruneDlg dialog(false, m_folder->path());
    dialog.show();
    QApplication::processEvents();
    auto* path = Child<QLineEdit>(dialog, "1000");
    EXPECT_FALSE(Child<QPushButton>(dialog, "21004")->isHidden());
    EXPECT_FALSE(barVisible(dialog));
    // Manual mode fills the path box with the folder's crm.mdb.
    EXPECT_EQ(path->text(), source());

    // Read-only while focused, writable otherwise.
    dialog.activateWindow();
    path->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return path->hasFocus(); }, std::chrono::milliseconds(TimeBoundMs(2000))));
    EXPECT_TRUE(path->isReadOnly());
    Child<QPushButton>(dialog, "1002")->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return !path->hasFocus(); }, std::chrono::milliseconds(TimeBoundMs(2000))));
    EXPECT_FALSE(path->isReadOnly());

    // Browsing fills the box; the first dialog opens in the home folder (not
    // the program folder nor the working one), later ones where the last file
    // was chosen, and a cancel changes neither. An empty box is refused.
    m_folder->writeFile(QStringLiteral("old client/picked.mdb"), "x");
    const QString picked = m_folder->file(QStringLiteral("old client/picked.mdb"));
    QString filterSeen;
    QStringList foldersSeen;
    // Three clicks: the first picks a file, the next two are cancels. The folders seen show the
    // first dialog opening at home and the next ones in the picked file's folder, which a cancel
    // does not change.
    QStringList answers{picked, QString(), QString()};
    CKeldruneDlg::SetFileChooser([&](QWidget*, const QString& filter, const QString& folder) {
        filterSeen = filter;
        foldersSeen << folder;
        return answers.takeFirst();
    });
    for (int i = 0; i < 3; ++i)
        Click(dialog, "21004");
    // The test's chooser is replaced with an empty one, so it does not outlive this test.
    CKeldruneDlg::SetFileChooser({});
    EXPECT_EQ(filterSeen, QStringLiteral("数据库文件 (*.mdb)"));
    EXPECT_EQ(foldersSeen, (QStringList{QDir::homePath(), m_folder->file(QStringLiteral("old client")),
                                        m_folder->file(QStringLiteral("old client"))}));
    EXPECT_EQ(path->text(), picked);
    // Clearing the box and pressing start must show only the warning, with no run.
    path->clear();
    Click(dialog, "1002");
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("请选择原客户端的数据库文件.")});
    EXPECT_EQ(m_boxes.shown().front().type, mb::IconWarning | mb::Ok);
    EXPECT_EQ(m_boxes.shown().front().title, QStringLiteral("Corvelane"));

    // Enter and Esc are swallowed.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // None of the keys may close the dialog or set its result.
        QApplication::sendEvent(&dialog, &press);
    }
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), kStayedOpen);

    // The About box hangs in the context menu.
    QAction* about = dialog.findChild<QAction*>(QStringLiteral("16"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("关于 Keldrune(&A)..."));
    bool sawAbout = false;
    // The check right after trigger() only holds if the About box runs its own event loop, which
    // is where this zero timer fires, reads the box's texts and accepts it.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<CKeldruneAboutDlg*>(w); box && box->isVisible()) {
                sawAbout = ShownTexts(*box).contains(QStringLiteral("Keldrune 1.0 版"));
                box->accept();
            }
    });
    about->trigger();
    EXPECT_TRUE(sawAbout);
}

TEST_F(ConverterWindow, FailuresShowTheirTextAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString text; // shown text starts with this
    };
    // Each case starts from a freshly written source, then breaks it or the path to it.
    const std::vector<Case> cases = {
        {"missing relation table", [&] { WriteOldDatabase(source(), "DROP TABLE GrpConRelation;"); },
         QStringLiteral("转换联系人失败")},
        {"missing source", [&] { QFile::remove(source()); }, QStringLiteral("打开原客户端数据库失败.")},
        {"text file as source", [&] { m_folder->writeFile(QStringLiteral("crm.mdb"), "plain text\n"); },
         QStringLiteral("打开原客户端数据库失败.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOldDatabase(source());
        c.prepare();
        m_boxes.clear();
        const QByteArray sourceBytes = FileBytes(source());
        // Snapshots are taken after the case is prepared, so only the window's own changes are
        // compared.
        const std::string before = DumpDatabase(SystemDatabasePath());
        CKeldruneDlg dialog(false, m_folder->path());
        dialog.show();
        Click(dialog, "1002");
        ASSERT_TRUE(settled(dialog));
        ASSERT_EQ(m_boxes.texts().size(), 1);
        EXPECT_TRUE(m_boxes.texts().front().startsWith(c.text)) << m_boxes.texts().front().toStdString();
        EXPECT_EQ(m_boxes.shown().front().type, mb::IconError | mb::Ok);
        EXPECT_TRUE(startVisible(dialog));
        EXPECT_FALSE(barVisible(dialog));
        EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before);
        EXPECT_EQ(FileBytes(source()), sourceBytes);
        // A failed run neither renames the source nor marks the config.
        EXPECT_FALSE(QFileInfo::exists(source() + QStringLiteral(".Cov")));
        EXPECT_TRUE(haveConvert().isEmpty());
    }
}

// The converter speaks the language chosen for the main program: its own
// texts, the detail of a failure and Qt's button texts.
TEST_F(ConverterWindow, ErrorBoxFollowsTheLanguageOfTheProgramFolder) {
    struct Restore {
        // The destructor puts the language back even when an ASSERT ends the test early.
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        QByteArray languageIni;
        QString text, ok;
    } cases[] = {
        {QByteArray("\x04\x08\x00\x00", 4), QStringLiteral("打开原客户端数据库失败.\n文件不存在："), "确定"},
        {QByteArray("\x09\x04\x00\x00", 4),
         QStringLiteral("Cannot open the old client's database.\nNo such file: "), "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ok.toStdString());
        m_folder->writeFile(QStringLiteral("Language.ini"), c.languageIni);
        // Rereads Language.ini, so both the window texts and Qt's button texts follow the case.
        ApplyLanguageSetting();
        QFile::remove(source());
        m_boxes.clear();
        CKeldruneDlg dialog(false, m_folder->path());
        dialog.show();
        Click(dialog, "1002");
        ASSERT_TRUE(settled(dialog));
        ASSERT_EQ(m_boxes.texts().size(), 1);
        // The open error carries a detail line about the missing file in the same language.
        EXPECT_TRUE(m_boxes.texts().front().startsWith(c.text)) << m_boxes.texts().front().toStdString();
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), c.ok);
    }
}

TEST_F(ConverterWindow, TargetThatIsNotADatabaseOrMissing) {
    // Closes the fixture's connection so the target file can be overwritten with plain text.
    CloseDatabase();
    m_folder->writeFile(QStringLiteral("DB/SystemData.db3"), "this is not a database at all");
    {
        CKeldruneDlg dialog(false, m_folder->path());
        dialog.show();
        Click(dialog, "1002");
        ASSERT_TRUE(settled(dialog));
        EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("打开新客户端数据库失败.")});
        EXPECT_EQ(m_folder->readFile(QStringLiteral("DB/SystemData.db3")),
                  QByteArray("this is not a database at all"));
        // A refused target leaves both the target file and the source untouched.
        EXPECT_TRUE(QFileInfo::exists(source()));
    }
    QFile::remove(SystemDatabasePath());
    m_boxes.clear();
    CKeldruneDlg dialog(false, m_folder->path());
    dialog.show();
    Click(dialog, "1002");
    ASSERT_TRUE(settled(dialog));
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("转换成功.请重启客户端.")});
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sendInfo"), "6");
}

TEST_F(ConverterWindow, ClosingDuringARunRollsBack) {
    const std::string before = DumpDatabase(SystemDatabasePath());
    // A second writer holds the database, so the close surely comes before
    // the conversion could commit.
    sqlite3* blocker = OpenConnection(SystemDatabasePath());
    ASSERT_NE(blocker, nullptr);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    CKeldruneDlg dialog(false, m_folder->path());
    dialog.show();
    Click(dialog, "1002");
    ASSERT_TRUE(dialog.running());
    QCloseEvent close;
    // The close arrives while the run is blocked. Only then is the lock released.
    QApplication::sendEvent(&dialog, &close);
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    CloseConnection(blocker);
    ASSERT_TRUE(
        WaitUntil([&] { return dialog.result() == IDOK; }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_FALSE(dialog.running());
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before);
    EXPECT_TRUE(QFileInfo::exists(source()));
    EXPECT_TRUE(haveConvert().isEmpty());
}

TEST_F(ConverterWindow, ClosingAfterTheCommitStillMarksTheConversionDone) {
    CKeldruneDlg dialog(false, m_folder->path());
    dialog.show();
    Click(dialog, "1002");
    ASSERT_TRUE(dialog.running());
    // Without the event loop the worker's end stays queued: wait for its
    // commit, then close before the window learns of it.
    sqlite3* reader = OpenConnection(SystemDatabasePath());
    ASSERT_NE(reader, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeBoundMs(10000));
    while (QueryScalar(reader, "SELECT COUNT(*) FROM sendInfo") != 6 &&
           std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
    CloseConnection(reader);
    QCloseEvent close;
    // The close comes after the commit but before the window handles the worker's end. The run
    // must still count as done, with box, mark and rename.
    QApplication::sendEvent(&dialog, &close);
    ASSERT_TRUE(
        WaitUntil([&] { return dialog.result() == IDOK; }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("转换成功.请重启客户端.")});
    EXPECT_EQ(haveConvert(), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(source()));
}

TEST_F(ConverterWindow, FullDiskSaysWhyAndTheConversionStaysOnOffer) {
    WriteOldDatabase(source(), kTwoThousandMoreContacts);
    ASSERT_TRUE(OldDatabaseWaitsForConversion(g_pDB));
    const std::string before = DumpDatabase(SystemDatabasePath());
    const QByteArray sourceBytes = FileBytes(source());
    {
        // Connections opened while `full` lives, the window's own included, get two pages of room.
        // g_pDB was opened earlier and keeps no limit.
        DatabaseCannotGrow full(2);
        CKeldruneDlg dialog(false, m_folder->path());
        dialog.show();
        Click(dialog, "1002");
        ASSERT_TRUE(settled(dialog));
        ASSERT_EQ(m_boxes.texts().size(), 1);
        const QString shown = m_boxes.texts().front();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("转换联系人失败"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)))) << shown.toStdString();
        EXPECT_EQ(m_boxes.shown().front().type, mb::IconError | mb::Ok);
        EXPECT_TRUE(startVisible(dialog));
        EXPECT_EQ(dialog.result(), kStayedOpen);
    }
    // These checks run after the dialog and `full` are destroyed.
    EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before);
    EXPECT_EQ(FileBytes(source()), sourceBytes);
    EXPECT_TRUE(haveConvert().isEmpty());
    // Checked on g_pDB, whose read works without the limit: the target still waits for a
    // conversion.
    EXPECT_TRUE(OldDatabaseWaitsForConversion(g_pDB)) << "the next start offers the conversion again";
}

// The real converter, started as the main program starts it, killed at each
// moment between its commit and its end (before its settings write, before
// its rename). Whatever the moment, the next manual start warns as after a
// finished run and a No changes nothing: every old contact is there once,
// and the main program does not start the converter again.
TEST_F(ConverterWindow, KilledAfterItsCommitTheConversionIsStillKnownDone) {
    const QString program = m_folder->file(QStringLiteral("Keldrune"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELDRUNE_PROGRAM), program));
    // Reads the source after each run. Every kill comes before the rename, so the file is still
    // there.
    const auto oldContacts = [&] {
        sqlite3* old = nullptr;
        sqlite3_open_v2(source().toUtf8().constData(), &old, SQLITE_OPEN_READONLY, nullptr);
        const int64_t count = QueryScalar(old, "SELECT COUNT(*) FROM TableContacts");
        sqlite3_close(old);
        return std::to_string(count);
    };
    for (const char* moment : {"commit", "settings", "rename"}) {
        SCOPED_TRACE(moment);
        // A fresh program folder as the main program leaves it: the database
        // built and closed, the old one beside it, nothing marked.
        CloseDatabase();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(SystemDatabasePath() + QLatin1String(suffix));
        QFile::remove(config());
        QFile::remove(source() + QStringLiteral(".Cov"));
        WriteOldDatabase(source());
        ASSERT_EQ(OpenDatabase(), 0);
        CloseDatabase();

        QProcess keldrune;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Tells the started program at which moment to kill itself, so a crash exit is the
        // expected end.
        environment.insert(QStringLiteral("KELDRUNE_TEST_KILL_AT"), QString::fromLatin1(moment));
        keldrune.setProcessEnvironment(environment);
        keldrune.setWorkingDirectory(m_folder->path());
        keldrune.start(program, {QStringLiteral("/auto")});
        ASSERT_TRUE(keldrune.waitForFinished(TimeBoundMs(30000)));
        ASSERT_EQ(keldrune.exitStatus(), QProcess::CrashExit) << "killed at its moment, not ended";

        ASSERT_EQ(OpenDatabase(), 0);
        // DISTINCT, because a contact in two groups has one row per group.
        EXPECT_EQ(rows("SELECT COUNT(DISTINCT perNO) FROM ContactList"), oldContacts());
        EXPECT_FALSE(OldDatabaseWaitsForConversion(g_pDB));
        const std::string converted = DumpDatabase(SystemDatabasePath());

        m_boxes.clear();
        // The queued No must answer the warning an earlier conversion brings. Nothing may change
        // after it.
        m_boxes.queueAnswer(IDNO);
        {
            CKeldruneDlg dialog(false, m_folder->path());
            dialog.show();
            Click(dialog, "1002");
            ASSERT_TRUE(settled(dialog));
            EXPECT_EQ(m_boxes.texts(),
                      QStringList{QStringLiteral(
                          "您已经转换过数据，若重复转换会导致数据重复以及错乱，您确定要再转换一次吗？")});
            EXPECT_EQ(dialog.result(), kStayedOpen);
        }
        // The dialog may leave g_pDB closed, so it is reopened only if needed before the recount
        // and dump.
        if (!g_pDB) {
            ASSERT_EQ(OpenDatabase(), 0);
        }
        EXPECT_EQ(rows("SELECT COUNT(DISTINCT perNO) FROM ContactList"), oldContacts());
        EXPECT_TRUE(DumpDatabase(SystemDatabasePath()) == converted) << "nothing else changed either";
    }
}
