// The update check: the command line, the version comparison, HaveNew.
#include "tests/support/test_helpers.h"
#include "tests/updater/updater_sandbox.h"
#include "updater/command_line.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

using UpdaterCommandLine = UpdaterSandbox;

// Each row sets the arguments and whether ServerInfo.ini exists, then checks what ParseCommandLine
// returns. The rows show these rules. A third argument of "/hide" in any case makes the run
// silent, but only when it is exactly the third of three. A fourth argument keeps the run
// interactive. A given address wins over the ini. The ini's UpdateUrl is read only when the
// address argument is missing. An empty address argument stays empty even though the ini exists.
TEST_F(UpdaterCommandLine, AddressAndSilentSwitch) {
    const struct {
        QStringList arguments;
        bool serverIni;
        QString address;
        bool interactive;
    } cases[] = {
        {{"Brannock", "http://h/u.dat", "/HIDE"}, false, "http://h/u.dat", false},
        {{"Brannock", "http://h/u.dat", "/hide"}, false, "http://h/u.dat", false},
        {{"Brannock", "", "/hide"}, true, "", false},
        {{"Brannock", "http://h/u.dat", "/show"}, false, "http://h/u.dat", true},
        {{"Brannock", "http://h/u.dat", "/hide", "x"}, false, "http://h/u.dat", true},
        {{"Brannock", "http://h/u.dat"}, true, "http://h/u.dat", true},
        {{"Brannock"}, true, "http://ini/update.dat", true},
        {{"Brannock"}, false, "", true},
    };
    // The ini is removed before every row, so a row without serverIni does not see the file
    // written for an earlier row.
    for (const auto& c : cases) {
        QFile::remove(prog(QStringLiteral("ServerInfo.ini")));
        if (c.serverIni)
            Write(prog(QStringLiteral("ServerInfo.ini")),
                  "[UpdateServerAddress]\nUpdateUrl=http://ini/update.dat\n");
        // The fixture alias UpdaterCommandLine hides the parser's result type inside this
        // namespace, so the global qualifier is needed to name that type.
        const ::UpdaterCommandLine line = ParseCommandLine(c.arguments, prog());
        EXPECT_EQ(line.address, c.address) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.interactive, c.interactive) << c.arguments.join(' ').toStdString();
    }
    // The day log collects every row. The four-argument count can only come from the row with the
    // extra "x". The third argument is logged as given, in upper case, not lowered.
    EXPECT_TRUE(dayLog().contains(QStringLiteral("从命令行传来4个参数。")));
    EXPECT_TRUE(dayLog().contains(QStringLiteral("从命令行传来参数3为：/HIDE")));
    EXPECT_TRUE(
        dayLog().contains(QStringLiteral("从ServerInfo.ini读取升级地址，值为：http://ini/update.dat")));
}

// With an empty address no server is reached, yet the check still reports a connection error and
// writes HaveNew as "0".
TEST_F(UpdaterCommandLine, NoAddressIsAConnectionFailure) {
    RecordingView view;
    // The last argument false gives the silent check; the comment on the view's result relies on
    // this.
    CBrannockEngine engine(view, prog(), false);
    engine.Start(QString());
    engine.CheckUpdate();
    EXPECT_EQ(engine.statusText(), QStringLiteral("连接到升级服务器出错！"));
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
    EXPECT_EQ(view.endedWith, IDOK); // the silent check ends by itself
    EXPECT_TRUE(dayLog().contains(QStringLiteral("ERROR,连接到服务器失败！")));
}

using UpdaterCompare = UpdaterSandbox;

// The section mixes CRLF line ends, a value holding a second '=', a key repeated in other case, a
// comment, a blank line and a bare key. The expectations show the value stops at the second '='
// ("1.0"). "A.TXT" is dropped as a repeat of "a.txt" regardless of case. The comment and blank
// lines are skipped, and "bare" becomes the third key.
TEST_F(UpdaterCompare, ReadIniSectionTakesKeysAndValuesInFileOrder) {
    // Code page 936, as an old description is written: "修改内容=一" and "新=功能".
    const QByteArray gbk = "[FileVer]\r\na.txt=1.0=ignored\r\nb.txt=2.0\r\nA.TXT=9.9\r\n; a comment\r\n\r\n"
                           "bare\r\n[NewEdit]\r\n" +
                           QByteArray::fromHex("d0deb8c4c4dac8dd3dd2bb") + "\r\n" +
                           QByteArray::fromHex("d0c23db9a6c4dc") + "\r\n";
    // The bytes are written raw, so the reader must decode the code page itself before the keys
    // compare equal to the Chinese literals below.
    Write(prog(QStringLiteral("desc.dat")), gbk);
    IniList files;
    ASSERT_TRUE(
        CBrannockEngine::ReadIniSection(prog(QStringLiteral("desc.dat")), files, QStringLiteral("FileVer")));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].key, QStringLiteral("a.txt"));
    EXPECT_EQ(files[0].value, QStringLiteral("1.0"));
    EXPECT_EQ(files[1].value, QStringLiteral("2.0"));
    EXPECT_EQ(files[2].key, QStringLiteral("bare"));
    IniList changes;
    // The same file is read again for another section; only the lines after [NewEdit] count, so
    // none of the FileVer entries appear.
    CBrannockEngine::ReadIniSection(prog(QStringLiteral("desc.dat")), changes, QStringLiteral("NewEdit"));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].key, QStringLiteral("修改内容"));
    EXPECT_EQ(changes[0].value, QStringLiteral("一"));
    EXPECT_EQ(changes[1].key, QStringLiteral("新"));
}

// The time bound is what catches a reader that compares each key with all earlier ones, since the
// result would still be correct.
TEST_F(UpdaterCompare, ReadIniSectionOfManyShortLinesTakesLinearTime) {
    // A description just under the size limit made of short distinct keys,
    // then the first keys again in other case: each line must not be
    // compared with every line before it, or the silent check hangs for
    // minutes on one download.
    QByteArray description = "[FileVer]\n";
    // The loop counts one key per line. Base-36 numbers give short distinct keys, three characters
    // or fewer up to 46,655, so about 130,000 lines fit before the section passes 1,000,000 bytes.
    int keys = 0;
    while (description.size() < 1000 * 1000)
        description += "k" + QByteArray::number(keys++, 36) + "=1\n";
    // K0 and K1 repeat k0 and k1 in upper case and must be dropped; only "new" adds an entry,
    // hence keys + 1 below.
    description += "K0=2\nK1=2\nnew=3\n";
    Write(prog(QStringLiteral("desc.dat")), description);

    QElapsedTimer timer;
    timer.start();
    IniList files;
    ASSERT_TRUE(
        CBrannockEngine::ReadIniSection(prog(QStringLiteral("desc.dat")), files, QStringLiteral("FileVer")));
    // A reader that grows linearly finishes well inside this bound. One comparing each of some
    // 130,000 lines with all earlier ones would need billions of comparisons.
    EXPECT_LT(timer.elapsed(), TimeBoundMs(30000));
    ASSERT_EQ(files.size(), size_t(keys) + 1);
    EXPECT_EQ(files[0].key, QStringLiteral("k0"));
    // K0=2 came later than k0=1, so the earlier value stays.
    EXPECT_EQ(files[0].value, QStringLiteral("1")); // the first of a key wins
    EXPECT_EQ(files.back().key, QStringLiteral("new"));

    // Keys listed before the call count as well.
    IniList more{{QStringLiteral("NEW"), QStringLiteral("0")}};
    Write(prog(QStringLiteral("desc.dat")), "[FileVer]\nnew=1\nother=1\n");
    ASSERT_TRUE(
        CBrannockEngine::ReadIniSection(prog(QStringLiteral("desc.dat")), more, QStringLiteral("FileVer")));
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].value, QStringLiteral("0"));
    EXPECT_EQ(more[1].key, QStringLiteral("other"));
}

// Each row gives the local Update.dat, the files present, an optional OEM ini and the served
// description; the listed row names and HaveNew are compared. For example, in the first row the
// server's "tool.gz" at 1.1 stands for local "Tool.QX" at 1.0 and is listed. "x.DLL.gz" at an
// equal version is not listed.
TEST_F(UpdaterCompare, ListsNewerAndMissingFiles) {
    const struct {
        const char* name;
        QByteArray local;
        QByteArray server;
        QStringList installed; // files present in the program folder
        QByteArray oem;        // OEM/OemInfo.ini
        QStringList listed;
    } cases[] = {
        {"gz form maps local names in any case",
         "[FileVer]\nTool.QX=1.0\nx.DLL=1.0\nsheet.xls=1.0\ndata.db3=1.0\nplain.txt=1.0\n",
         "[FileVer]\ntool.gz=1.1\nx.DLL.gz=1.0\nsheet.xls.gz=2.0\ndata.db3.gz=1.0\nplain.txt=1.0\n",
         {"Tool", "x.DLL", "sheet.xls", "data.db3", "plain.txt"},
         "",
         {"tool.gz", "sheet.xls.gz"}},
        {"first key without .gz compares names unchanged",
         "[FileVer]\nTool.qx=1.0\n",
         "[FileVer]\nreadme.txt=1.0\nTool.qx.gz=2.0\n",
         {"Tool", "readme.txt"},
         "",
         {"readme.txt", "Tool.qx.gz"}},
        {"equal version listed only when the file is missing",
         "[FileVer]\na.txt=1.0\nb.txt=1.0\n",
         "[FileVer]\na.txt=1.0\nb.txt=1.0\n",
         {"a.txt"},
         "",
         {"b.txt"}},
        {"older server version not listed",
         "[FileVer]\na.txt=2.0\n",
         "[FileVer]\na.txt=1.9\n",
         {"a.txt"},
         "",
         {}},
        {"2.10 is newer than 2.9",
         "[FileVer]\na.txt=2.9\nb.txt=2.10\n",
         "[FileVer]\na.txt=2.10\nb.txt=2.9\n",
         {"a.txt", "b.txt"},
         "",
         {"a.txt"}},
        {"text segments without case, a missing segment smaller",
         "[FileVer]\na.txt=1.0b\nb.txt=1.0\n",
         "[FileVer]\na.txt=1.0B\nb.txt=1.0.1\n",
         {"a.txt", "b.txt"},
         "",
         {"b.txt"}},
        {"corvelane key looks for the OEM program",
         "[FileVer]\nCorvelane.qx=1.0\n",
         "[FileVer]\nCorvelane.qx=1.0\n",
         {"Corvelane"},
         "[CompanyInfo]\ndefaultExeFilePath=Brand\n",
         {"Corvelane.qx"}},
        {"corvelane key with the OEM program present",
         "[FileVer]\nCorvelane.qx=1.0\n",
         "[FileVer]\nCorvelane.qx=1.0\n",
         {"Brand"},
         "[CompanyInfo]\ndefaultExeFilePath=Brand\n",
         {}},
        {"duplicate server key listed once",
         "[FileVer]\n",
         "[FileVer]\nd.txt=2.0\nD.txt=3.0\n",
         {},
         "",
         {"d.txt"}},
    };
    for (const auto& c : cases) {
        // Every row starts from an empty program folder, so installed files and Update.dat from an
        // earlier row cannot change its result.
        QDir(prog()).removeRecursively();
        QDir().mkpath(prog());
        Write(prog(QStringLiteral("Update.dat")), c.local);
        for (const QString& f : c.installed)
            Write(prog(f), "installed");
        if (!c.oem.isEmpty())
            Write(prog(QStringLiteral("OEM/OemInfo.ini")), c.oem);
        serve(QStringLiteral("upd/update.dat"), c.server);
        const Run run = runUpdate(false, false);
        QStringList listed;
        for (const auto& row : run.rows) {
            listed << row.name;
            // Every listed file waits with the same status before any download starts.
            EXPECT_EQ(row.status, QStringLiteral("准备更新"));
        }
        EXPECT_EQ(listed, c.listed) << c.name;
        // HaveNew is "1" exactly when at least one file was listed.
        EXPECT_EQ(haveNew(), c.listed.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")) << c.name;
    }
}

TEST_F(UpdaterCompare, HaveNewAfterEachOutcome) {
    Write(prog(QStringLiteral("Update.dat")), "[FileVer]\na.txt=1.0\n");
    Write(prog(QStringLiteral("a.txt")), "a");
    // A description longer than the old 4096-character section: every key counts.
    QByteArray big = "[FileVer]\n";
    // Zero-padded names file-000 to file-399 give 400 distinct keys, none of them known locally,
    // so all 400 are listed.
    for (int i = 0; i < 400; ++i)
        big += QStringLiteral("folder/file-%1.txt=1.0\n").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
    big += "a.txt=1.1\n";
    serve(QStringLiteral("upd/update.dat"), big);

    RecordingView view;
    CBrannockEngine engine(view, prog(), false);
    engine.Start(descriptionUrl());
    engine.CheckUpdate();
    // 400 unknown files plus a.txt, whose 1.1 beats the local 1.0, make 401 rows. a.txt being last
    // shows the rows keep the description's order.
    EXPECT_EQ(engine.rows().size(), 401u);
    EXPECT_EQ(engine.rows().back().name, QStringLiteral("a.txt"));
    EXPECT_EQ(haveNew(), QStringLiteral("1"));
    EXPECT_EQ(view.endedWith, IDOK);

    // Now the server matches the local version, so nothing is listed. The temp folder must not be
    // left behind by a check that found nothing.
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\na.txt=1.0\n");
    Run run = runUpdate(false, false);
    EXPECT_TRUE(run.rows.empty());
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("temp"))));

    // HaveNew is set to "1" first, so the failed check must actively write "0" rather than leave
    // the old value.
    Write(prog(QStringLiteral("CsqxConfig.ini")), "[Update]\nHaveNew=1\n");
    QFile::remove(m_srv + QStringLiteral("/upd/update.dat"));
    RecordingView failed;
    // true keeps the window after the run ends, unlike the silent engines above.
    CBrannockEngine failing(failed, prog(), true);
    failing.Start(descriptionUrl());
    failing.CheckUpdate();
    EXPECT_EQ(failing.statusText(), QStringLiteral("获取服务器上版本号出错！"));
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
    EXPECT_EQ(failed.endedWith, 0); // the window stays so the user can read why

    // A description over 1 MiB fails the check.
    serve(QStringLiteral("upd/update.dat"), "[FileVer]\na.txt=9.0\n;" + QByteArray(1100 * 1024, 'x') + "\n");
    Run tooLarge = runUpdate(false, false);
    EXPECT_TRUE(tooLarge.rows.empty());
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
}

} // namespace
