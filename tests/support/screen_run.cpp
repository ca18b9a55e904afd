/*
 * Seeds a program folder before a run on an X server, then drives and checks that run from
 * outside. PrepareScreenRun must come before the program starts, since it writes the database and
 * settings files the program reads. The menu and file-dialog helpers retry their key sequences
 * until the expected window maps or the dialog goes away. DatabaseExec and DatabaseRows each open
 * and close their own connection to the run's SystemData.db3. BoxAnswerer lists the visible
 * windows when it is made and treats any later new window as a box, remembering the ones it has
 * answered.
 */
#include "tests/support/screen_run.h"

#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

void PrepareScreenRun(ProgramRun& run, const XvfbServer& x, const std::string& endpoint,
                      const std::string& serial, const std::string& seedSql) {
    // Written first so the DB folder exists when sqlite3_open below creates the database file in
    // it, since SQLite does not create missing folders.
    run.writeFile(QStringLiteral("DB/.keep"), "");
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this void function, and the caller sees the fatal failure.
    ASSERT_EQ(sqlite3_open(run.file(QStringLiteral("DB/SystemData.db3")).toUtf8().constData(), &db),
              SQLITE_OK);
    // seedSql is appended so it runs in the same sqlite3_exec once Register exists; sqlite3_exec
    // stops at the first failing statement.
    const std::string sql = "CREATE TABLE Register (SerNum CHAR(30), PassWd CHAR(10), Sign CHAR(20));"
                            "INSERT INTO Register VALUES ('" +
                            serial + "','pw','');" + seedSql;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // Closed before the assertion, so the handle is released even when the assertion returns
    // early.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
    run.writeFile(QStringLiteral("ServerInfo.ini"),
                  "[Deployment]\r\nMainEndpoint=" + QByteArray::fromStdString(endpoint) + "\r\n");
    // The per-account settings file is named after the serial, for example "SN-1.ini".
    run.writeFile(QString::fromStdString(serial) + QStringLiteral(".ini"), "[SysSetting]\r\nAuto7=0\r\n");
    // The xcb platform with DISPLAY set to x's display makes the program a client of that X server
    // rather than of any other display.
    run.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    run.environment().insert(QStringLiteral("DISPLAY"), x.display());
    x.exposeProbe(run.environment());
    run.environment().insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
}

// The File menu is menu 0.
bool OpenFromFileMenu(const XvfbServer& x, int position, const QString& window) {
    return OpenFromMenu(x, 0, position, window);
}

bool OpenFromMenu(const XvfbServer& x, int menu, int position, const QString& window) {
    const QString main = QStringLiteral("当前登录权限");
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A menu left open by a lost key closes first; the File menu is the
        // menu bar's first. Opened by the mouse it has no entry chosen; a
        // menu reached with Right has its first entry chosen.
        x.key(QStringLiteral("Escape"), main);
        // When the click fails, the next attempt starts again with Escape.
        if (!x.clickOn({QStringLiteral("menubar"), QStringLiteral("文件")}))
            continue;
        for (int i = 0; i < menu; ++i)
            x.key(QStringLiteral("Right"));
        // Example: menu 0, position 1 gives one Down on a File menu with nothing chosen; menu 4,
        // position 2 gives four Rights, which land on the fifth menu with its first entry chosen,
        // then one Down.
        for (int i = menu > 0 ? 1 : 0; i < position; ++i)
            x.key(QStringLiteral("Down"));
        x.key(QStringLiteral("Return"));
        // Each attempt waits up to TimeBoundMs(3000) for the window; after four attempts the
        // function gives up.
        if (WaitUntil([&] { return !x.windowNamed(window).isEmpty(); },
                      std::chrono::milliseconds(TimeBoundMs(3000))))
            return true;
    }
    return false;
}

QString FileDialogTitle(const XvfbServer& x) {
    // Chinese titles are checked first, and the first title that matches is returned.
    for (const char* title : {"打开", "另存为", "Open", "Save As"})
        if (!x.windowNamed(QString::fromUtf8(title)).isEmpty())
            return QString::fromUtf8(title);
    return QString();
}

bool AnswerFileDialog(const XvfbServer& x, const QString& path) {
    const auto shown = [&] { return !FileDialogTitle(x).isEmpty(); };
    // Up to TimeBoundMs(10000) for a dialog to appear at all.
    if (!WaitUntil(shown, std::chrono::milliseconds(TimeBoundMs(10000))))
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString title = FileDialogTitle(x);
        if (title.isEmpty())
            return true;
        // ctrl+a selects the name box's content, so the typed path replaces any proposed name.
        x.key(QStringLiteral("ctrl+a"), title);
        x.type(path);
        x.key(QStringLiteral("Return"));
        if (WaitUntil([&] { return !shown(); }, std::chrono::milliseconds(TimeBoundMs(5000))))
            return true;
    }
    // After three attempts, the result depends only on whether the dialog is still shown.
    return !shown();
}

bool DatabaseExec(const ProgramRun& run, const char* sql) {
    sqlite3* db = nullptr;
    bool ok =
        sqlite3_open(run.file(QStringLiteral("DB/SystemData.db3")).toUtf8().constData(), &db) == SQLITE_OK;
    if (ok) {
        // The busy timeout makes the statement wait while the running program holds a lock,
        // instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, TimeBoundMs(5000));
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Runs on every path: sqlite3_open can return a handle even when it fails, and closing a null
    // handle does nothing.
    sqlite3_close(db);
    return ok;
}

// Example: rows (1,'a') and (2,NULL) give "1|a;2|;". A failed open or prepare returns "", the same
// as no rows.
QString DatabaseRows(const ProgramRun& run, const char* sql) {
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(run.file(QStringLiteral("DB/SystemData.db3")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The wait here is a fixed 2 s, not scaled by TimeBoundMs.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            // Stepping stops at the first result other than SQLITE_ROW, so an error partway
            // through keeps the rows read so far.
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    out += (c ? "|" : "") + QString::fromUtf8(text ? text : "");
                }
                out += QLatin1Char(';');
            }
        }
        // sqlite3_finalize on a null statement does nothing, so this also covers a failed prepare.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// m_before calls VisibleWindows, which uses m_x; this works because m_x is declared before
// m_before and is therefore initialised first.
BoxAnswerer::BoxAnswerer(const XvfbServer& x) : m_x(x), m_before(VisibleWindows()) {}

QStringList BoxAnswerer::VisibleWindows() const {
    // The class pattern "." matches any window that has a class, so untitled boxes are found too;
    // xdotool prints one id per line.
    return m_x
        .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                  QStringLiteral(".")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString BoxAnswerer::NextBox() const {
    QString box;
    // If several boxes are new, the last one in xdotool's order is taken.
    for (const QString& id : VisibleWindows())
        if (!m_before.contains(id) && !m_answered.contains(id))
            box = id;
    return box;
}

bool BoxAnswerer::AnswerNext() {
    QString box;
    WaitUntil(
        [&] {
            box = NextBox();
            return !box.isEmpty();
        },
        std::chrono::milliseconds(TimeBoundMs(5000)));
    if (box.isEmpty())
        return false;
    // Recorded before the keys are sent, so a box that stays open is not pressed a second time.
    m_answered << box;
    // --sync waits until the box has the focus, so Return reaches the box and not the window below
    // it.
    m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    m_x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return true;
}
