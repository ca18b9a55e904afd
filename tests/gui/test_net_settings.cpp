// Network settings and the server speed test: the endpoint rules, the offered
// rows of the server list, storing the service's list, ProxyInfo.ini, and the
// two dialogs against loopback messaging services and a loopback proxy.
#include "core/account.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/net_settings.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/main/net_setting_dialog.h"
#include "gui/main/service_password_dialog.h"
#include "gui/main/test_speed_dialog.h"
#include "gui/shell/app_control.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"
#include "tests/support/tls_front.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages; internal, so no other test program's printer is affected.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Reads every stored server row as (display name, address) pairs in rowid order, which is
// insertion order, so tests can compare the whole table against an expected list, order included.
Rows ServerRows() {
    Rows rows;
    SqlStatement st(g_pDB, "SELECT disName,address FROM serverAddress ORDER BY rowid");
    while (st.step() == SQLITE_ROW)
        rows.emplace_back(st.qtext(0), st.qtext(1));
    return rows;
}

// One prepared statement is re-bound for each pair. ASSERT_EQ inside a void helper only leaves the
// helper, so a failed insert stops the remaining inserts but not the calling test.
void InsertServerRows(const Rows& rows) {
    SqlStatement st(g_pDB, "INSERT INTO serverAddress (disName,address) VALUES (?1,?2)");
    for (const auto& [name, address] : rows) {
        st.bind(1, name).bind(2, address);
        ASSERT_EQ(st.exec(), SQLITE_OK);
    }
}

// Rows "服务器1".."服务器<n>" at "http://s<i>.test/webservice.asmx"; they sort as numbered.
Rows NumberedRows(int n) {
    Rows rows;
    for (int i = 1; i <= n; ++i)
        rows.emplace_back(QStringLiteral("服务器%1").arg(i),
                          QStringLiteral("http://s%1.test/webservice.asmx").arg(i));
    return rows;
}

// Returns a generator that hands back the same number on every draw, so both picks of
// DrawServerPicks come out equal. Always(0) offers row index 0 and then the main address.
PickGenerator Always(unsigned value) {
    return [value] { return value; };
}

// Keeps only the permission bits (07777 also covers setuid, setgid and sticky), so 0600 means
// owner read/write and nothing else. A failed stat yields 0, so a missing file never passes a 0600
// check.
mode_t FileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Converts the std::string results of ServiceUrl, ClosedEndpoint and url() so they can be compared
// with QString values.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// ------------------------------------------------------------ plain logic

TEST(NetSettings, EndpointAndServerListNormalisation) {
    // Each case gives one raw service entry and its two expected forms. A given port is replaced
    // by 8060 in both forms ("h1:80"). A missing port becomes 8060 only in the endpoint ("h2").
    // Extra colons keep only the first part as the host ("a:b:c").
    const struct {
        QString in;
        QString endpoint; // NormaliseEndpoint
        QString stored;   // ServerListEntryAddress
    } cases[] = {
        {"h1:80", "http://h1:8060/webservice.asmx", "http://h1:8060/webservice.asmx"},
        {"h2", "http://h2:8060/webservice.asmx", "http://h2/webservice.asmx"},
        {"a:b:c", "http://a:8060/webservice.asmx", "http://a:8060/webservice.asmx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(NormaliseEndpoint(c.in), c.endpoint);
        EXPECT_EQ(ServerListEntryAddress(c.in), c.stored);
    }
    // An input that is already a full URL with a scheme keeps its own port (81).
    EXPECT_EQ(NormaliseEndpoint("http://x:81/webservice.asmx"), "http://x:81/webservice.asmx");
}

// Each DrawServerPicks call takes two numbers from the generator and reduces each one modulo 8.
// Worked: 13 and 21 give 5 and 5; 0xFFFFFFFF and 7 give 7 and 7.
TEST(NetSettings, PicksAreRowNumbersBelowEight) {
    std::vector<unsigned> values{13, 21, 0xFFFFFFFFu, 7};
    size_t next = 0;
    const PickGenerator gen = [&] { return values[next++]; };
    const ServerPicks a = DrawServerPicks(gen);
    EXPECT_EQ(a.first, 5);
    EXPECT_EQ(a.second, 5);
    const ServerPicks b = DrawServerPicks(gen);
    EXPECT_EQ(b.first, 7);
    EXPECT_EQ(b.second, 7);
    for (int i = 0; i < 50; ++i) {
        // An empty generator makes the picks come from somewhere other than the test. Whatever is
        // drawn must still fall in 0..7.
        const ServerPicks p = DrawServerPicks({});
        EXPECT_TRUE(p.first >= 0 && p.first < 8 && p.second >= 0 && p.second < 8);
    }
}

// Gives the database tests the ProgramFolderTest fixture, whose m_folder holds the ini files
// written and read below.
class NetSettingsDb : public ProgramFolderTest {};

// Picks are zero-based row indices into the nine numbered rows, so {1, 4} offers s2 and s5. The
// main address is always appended last. selected is the index of defaultAddress in that list, or
// -1.
TEST_F(NetSettingsDb, TheOfferedRowsAreThePickedOnesThenTheMainAddress) {
    InsertServerRows(NumberedRows(9));
    const QString main = QStringLiteral("http://main.test:8060/webservice.asmx");
    const auto addr = [](int i) { return QStringLiteral("http://s%1.test/webservice.asmx").arg(i); };
    const struct {
        const char* name;
        ServerPicks picks;
        QString defaultAddress;
        QStringList addresses;
        int selected;
    } cases[] = {
        {"two rows", {1, 4}, addr(5), {addr(2), addr(5), main}, 1},
        {"equal picks", {3, 3}, QString(), {addr(4), main}, -1},
        {"main chosen", {0, 7}, main, {addr(1), addr(8), main}, 2},
        {"unmatched",
         {0, 1},
         QStringLiteral("http://gone.test/webservice.asmx"),
         {addr(1), addr(2), main},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All nine rows are read whatever the picks are (rowsRead). names holds one entry fewer
        // than addresses, because the main address has no stored name.
        const ServerChoice choice = LoadServerChoice(g_pDB, c.picks, main, c.defaultAddress);
        EXPECT_EQ(choice.addresses, c.addresses);
        EXPECT_EQ(choice.names.size(), c.addresses.size() - 1);
        EXPECT_EQ(choice.selected, c.selected);
        EXPECT_EQ(choice.rowsRead, 9);
    }
    // Picks beyond a short list leave only the main address.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM serverAddress WHERE rowid > 2"), SQLITE_OK);
    EXPECT_EQ(LoadServerChoice(g_pDB, {5, 6}, main, QString()).addresses, QStringList{main});
}

TEST_F(NetSettingsDb, AFailedStoreKeepsTheOldList) {
    InsertServerRows({{"服务器1", "http://old.test/webservice.asmx"}});
    // The trigger aborts only the insert of "服务器2". Storing {"h1", "h2"} therefore fails partway,
    // and the check below shows the old row survives instead of a half-written list.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER refuse BEFORE INSERT ON serverAddress WHEN NEW.disName='服务器2' "
                      "BEGIN SELECT RAISE(ABORT,'refused'); END"),
              SQLITE_OK);
    EXPECT_FALSE(StoreServerList(g_pDB, {"h1", "h2"}));
    EXPECT_EQ(ServerRows(), (Rows{{"服务器1", "http://old.test/webservice.asmx"}}));
    EXPECT_TRUE(runLog().contains(QStringLiteral("MY ERROR:写服务器地址出错了")));

    // Blank entries are skipped but keep the numbering of the service's list.
    EXPECT_TRUE(StoreServerList(g_pDB, {"h1", "", "h3"}));
    EXPECT_EQ(ServerRows(),
              (Rows{{"服务器1", "http://h1/webservice.asmx"}, {"服务器3", "http://h3/webservice.asmx"}}));
}

// Both files change together or not at all; each file is replaced once.
TEST_F(NetSettingsDb, NetworkSettingsAreSavedAsOneChange) {
    // The leading "; mine" comment line is checked at the end, which shows that saving edits the
    // existing ProxyInfo.ini instead of recreating it.
    m_folder->writeFile("ProxyInfo.ini", "; mine\n[NetSetting]\nAgency=0\nServer=old\n");
    m_folder->writeFile("ServerInfo.ini", "[ServerAddress]\ndefaultAddress=http://old/webservice.asmx\n");
    const QByteArray proxyBefore = m_folder->readFile("ProxyInfo.ini");
    const QByteArray serverBefore = m_folder->readFile("ServerInfo.ini");
    // Aggregate order is agency, server, port, userName, passwd.
    const ProxyInfo info{1, "127.0.0.1", "3128", "user", "pw"};
    const QString endpoint = QStringLiteral("http://new:8060/webservice.asmx");

    struct Case {
        const char* name;
        int failingCall; // the rename that fails (1 the proxy file, 2 the server file)
    };
    // The hook counts renames and fails the chosen one with -1. After either failure both files
    // must match their earlier bytes, and no extra *.ini* file may remain.
    for (const Case c : {Case{"first rename fails", 1}, Case{"second rename fails", 2}}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        SetSettingsRenameForTests([&](const char* from, const char* to) {
            return ++calls == c.failingCall ? -1 : ::rename(from, to);
        });
        EXPECT_FALSE(SaveNetworkSettings(info, endpoint));
        // The hook is cleared before the checks so that later saves use the real rename.
        SetSettingsRenameForTests(nullptr);
        EXPECT_EQ(m_folder->readFile("ProxyInfo.ini"), proxyBefore);
        EXPECT_EQ(m_folder->readFile("ServerInfo.ini"), serverBefore);
        // No temporary or roll-back copy is left behind.
        EXPECT_EQ(QDir(m_folder->path()).entryList({QStringLiteral("*.ini*")}, QDir::Files),
                  (QStringList{QStringLiteral("ProxyInfo.ini"), QStringLiteral("ServerInfo.ini")}));
    }

    // On success exactly two renames occur, one per file, so each file is replaced whole and not
    // key by key.
    int renames = 0;
    SetSettingsRenameForTests([&](const char* from, const char* to) {
        ++renames;
        return ::rename(from, to);
    });
    EXPECT_TRUE(SaveNetworkSettings(info, endpoint));
    SetSettingsRenameForTests(nullptr);
    EXPECT_EQ(renames, 2); // one replacement per file, all keys at once
    EXPECT_EQ(ReadDefaultAddress(), endpoint);
    const ProxyInfo back = ReadProxyInfo();
    EXPECT_EQ(back.agency, 1);
    EXPECT_EQ(back.server, "127.0.0.1");
    EXPECT_EQ(back.passwd, "pw");
    EXPECT_TRUE(m_folder->readFile("ProxyInfo.ini").startsWith("; mine"));
    // The proxy file is owner-only even though it was created earlier by writeFile.
    EXPECT_EQ(FileMode(ProxyInfoPath()), 0600);
}

TEST_F(NetSettingsDb, ProxyInfoIsOwnerOnlyAndStaysSo) {
    const QString path = ProxyInfoPath();
    // A password with a quote character must round-trip unchanged through the ini file.
    const ProxyInfo info{1, "127.0.0.1", "3128", "user", "pass'word"};
    ASSERT_TRUE(SaveProxyInfo(info));
    EXPECT_EQ(FileMode(path), 0600);
    ASSERT_TRUE(SaveProxyInfo({0, "h", "1", "u2", "p2"}));
    EXPECT_EQ(FileMode(path), 0600);
    const ProxyInfo back = ReadProxyInfo();
    EXPECT_EQ(back.agency, 0);
    EXPECT_EQ(back.passwd, "p2");

    // A file an older installation left readable by everybody is closed first.
    m_folder->writeFile("ProxyInfo.ini", "; kept\n[NetSetting]\nAgency=1x\nPasswd=old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(ReadProxyInfo().agency, 1);
    ASSERT_TRUE(SaveProxyInfo(info));
    EXPECT_EQ(FileMode(path), 0600);
    EXPECT_TRUE(m_folder->readFile("ProxyInfo.ini").startsWith("; kept"));
    EXPECT_EQ(ReadProxyInfo().passwd, "pass'word");
}

// ------------------------------------------------------------ network settings dialog

class NetSettingDialog : public ServiceTest {
protected:
    // Waits until the call a button started has been answered and applied.
    static void WaitForCall(const CDlgNetSetting& dlg) {
        // Bounded wait until the dialog reports it is no longer busy, which the tests treat as the
        // button's call having been answered and its results applied.
        EXPECT_TRUE(WaitUntil([&] { return !dlg.Busy(); }, std::chrono::milliseconds(TimeBoundMs(15000))));
    }
    QString serverIni() const { return m_folder->file("ServerInfo.ini"); }
    QString mainEndpoint() const { return DeploymentValue(DeploymentKey::MainEndpoint); }
    // Writes ServerAddress/defaultAddress in the test folder's ServerInfo.ini, which the dialog
    // reads when it is built.
    void setDefaultAddress(const QString& a) const {
        ini::WriteString(serverIni(), "ServerAddress", "defaultAddress", a);
    }
    QString defaultAddress() const { return ini::ReadString(serverIni(), "ServerAddress", "defaultAddress"); }
};

TEST_F(NetSettingDialog, EqualPicksOfferOneServerAndTheMainAddress) {
    InsertServerRows(NumberedRows(5));
    setDefaultAddress(mainEndpoint());
    // With row index 3 offered once, the combo labels that row "服务器1" by its offered position,
    // even though its stored name is "服务器4". Index 1 is selected because the default address is
    // the main endpoint.
    CDlgNetSetting dlg(nullptr, Always(11)); // 11 mod 8: row 3 twice
    auto* combo = Child<QComboBox>(dlg, "51044");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "服务器1");
    EXPECT_EQ(combo->itemText(1), "主地址");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(dlg.addresses(), (QStringList{"http://s4.test/webservice.asmx", mainEndpoint()}));
    EXPECT_EQ(Child<QComboBox>(dlg, "21040")->itemText(0), "HTTP");
    // With no ProxyInfo.ini the proxy box starts unchecked, and the connection test button stays
    // disabled.
    EXPECT_FALSE(Child<QPushButton>(dlg, "1036")->isEnabled());
}

TEST_F(NetSettingDialog, GetServerStoresTheServiceListThroughBoundValues) {
    InsertServerRows({{"服务器1", "http://old.test/webservice.asmx"}});
    // The scripted answer lists three entries, one of them containing a quote. The expected rows
    // show each entry stored intact, with ":80" and ":1" rewritten to 8060 and the port-less "h2"
    // left without one.
    m_main->script("GetAllInfo2",
                   LoopbackAnswer::Registry({{"RESULT", "0"}, {"SLIST", "h1:80,h2,o'brien:1"}}));
    CDlgNetSetting dlg(nullptr, Always(0));
    Child<QPushButton>(dlg, "1005")->click();
    WaitForCall(dlg);

    EXPECT_EQ(ServerRows(), (Rows{{"服务器1", "http://h1:8060/webservice.asmx"},
                                  {"服务器2", "http://h2/webservice.asmx"},
                                  {"服务器3", "http://o'brien:8060/webservice.asmx"}}));
    // 231 is the success message. Always(0) then offers only the new first row plus the main
    // address.
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(231)});
    // The combo is filled again from the new list.
    EXPECT_EQ(dlg.addresses(), (QStringList{"http://h1:8060/webservice.asmx", mainEndpoint()}));
    ASSERT_EQ(m_main->calls("GetAllInfo2").size(), 1u);
    EXPECT_EQ(m_main->calls("GetAllInfo2")[0].field("sn"), kSerial);
}

TEST_F(NetSettingDialog, GetServerWithoutAListKeepsTheOldOne) {
    const Rows old{{"服务器1", "http://old.test/webservice.asmx"}};
    InsertServerRows(old);
    // The answer has no SLIST, so the old rows stay and message 232 is shown.
    m_main->script("GetAllInfo2", LoopbackAnswer::Registry({{"RESULT", "0"}}));
    CDlgNetSetting dlg(nullptr, Always(0));
    Child<QPushButton>(dlg, "1005")->click();
    WaitForCall(dlg);
    EXPECT_EQ(ServerRows(), old);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(232)});

    // Without a serial number nothing is asked.
    g_pAccount.setField(kAccountSerial, QString());
    m_boxes->clear();
    Child<QPushButton>(dlg, "1005")->click();
    WaitForCall(dlg);
    EXPECT_EQ(m_main->calls("GetAllInfo2").size(), 1u);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_F(NetSettingDialog, AnUnmatchedDefaultAddressSelectsNothingAndOkRefuses) {
    InsertServerRows(NumberedRows(2));
    setDefaultAddress("http://gone.test:8060/webservice.asmx");
    // The default address matches neither offered row, so nothing is selected. OK shows 233 and
    // leaves the dialog open (result 0) without writing the proxy file or changing the service
    // URL.
    CDlgNetSetting dlg(nullptr, Always(0));
    EXPECT_EQ(Child<QComboBox>(dlg, "51044")->currentIndex(), -1);
    Child<QPushButton>(dlg, "1")->click();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(233)});
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_FALSE(QFile::exists(ProxyInfoPath()));
    EXPECT_EQ(ServiceUrl(), "");
}

TEST_F(NetSettingDialog, OkRefusesACheckedProxyWithoutServerOrPortAndWritesNothing) {
    const struct {
        const char* server;
        const char* port;
        // 234 reports a missing proxy server and 235 a missing port. The loop also checks that
        // nothing at all is written or applied.
        int message;
    } cases[] = {{"", "3128", 234}, {"127.0.0.1", "", 235}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_boxes->clear();
        CDlgNetSetting dlg(nullptr, Always(0));
        Child<QComboBox>(dlg, "51044")->setCurrentIndex(0);
        Child<QCheckBox>(dlg, "1010")->click();
        Child<QLineEdit>(dlg, "21015")->setText(c.server);
        Child<QLineEdit>(dlg, "31016")->setText(c.port);
        Child<QPushButton>(dlg, "1")->click();
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(c.message)});
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_FALSE(QFile::exists(ProxyInfoPath()));
        EXPECT_EQ(defaultAddress(), "");
        EXPECT_EQ(ServiceUrl(), "");
        EXPECT_EQ(CurrentServiceSettings().proxyPort, 0);
    }
}

TEST_F(NetSettingDialog, OkStoresAndAppliesTheChoice) {
    // The stored row has no scheme. OK must turn it into the full endpoint with port 8060 before
    // using it and before saving it as the default address.
    InsertServerRows({{"服务器1", "h9:80"}}); // an old row without a scheme
    CDlgNetSetting dlg(nullptr, Always(0));
    Child<QComboBox>(dlg, "51044")->setCurrentIndex(0);
    Child<QCheckBox>(dlg, "1010")->click();
    Child<QLineEdit>(dlg, "21015")->setText("127.0.0.1");
    Child<QLineEdit>(dlg, "31016")->setText("3128");
    Child<QLineEdit>(dlg, "31017")->setText("user");
    Child<QLineEdit>(dlg, "31018")->setText("pw");
    Child<QPushButton>(dlg, "1")->click();

    // 1003 is the dialog's accepted result, and 193 its saved message. The proxy values reach both
    // the running service settings and the owner-only file.
    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(193)});
    EXPECT_EQ(ServiceUrl(), "http://h9:8060/webservice.asmx");
    EXPECT_EQ(defaultAddress(), "http://h9:8060/webservice.asmx");
    const ServiceSettings s = CurrentServiceSettings();
    EXPECT_EQ(s.proxyHost, "127.0.0.1");
    EXPECT_EQ(s.proxyPort, 3128);
    EXPECT_EQ(s.proxyUser, "user");
    EXPECT_EQ(s.proxyPwd, "pw");
    EXPECT_EQ(FileMode(ProxyInfoPath()), 0600);
    const ProxyInfo file = ReadProxyInfo();
    EXPECT_EQ(file.agency, 1);
    EXPECT_EQ(file.port, "3128");
    EXPECT_EQ(file.passwd, "pw");

    // Unchecked, empty fields are accepted and no proxy is used.
    m_boxes->clear();
    // The new dialog is initialised from the file just written, so the box starts checked.
    // Unchecking it allows empty server and port, and index 1 picks the main address.
    CDlgNetSetting again(nullptr, Always(0));
    EXPECT_TRUE(Child<QCheckBox>(again, "1010")->isChecked());
    Child<QCheckBox>(again, "1010")->click();
    Child<QLineEdit>(again, "21015")->clear();
    Child<QLineEdit>(again, "31016")->clear();
    Child<QComboBox>(again, "51044")->setCurrentIndex(1);
    Child<QPushButton>(again, "1")->click();
    EXPECT_EQ(again.result(), 1003);
    EXPECT_EQ(CurrentServiceSettings().proxyPort, 0);
    EXPECT_EQ(ReadProxyInfo().agency, 0);
    EXPECT_EQ(Q(ServiceUrl()), mainEndpoint());
    EXPECT_EQ(FileMode(ProxyInfoPath()), 0600);
}

TEST_F(NetSettingDialog, OkStaysOpenWhenTheSettingsCannotBeSaved) {
    // A read-only ProxyInfo.ini makes saving fail. The dialog must then stay open with one message
    // that is not the success text, and the service URL must be untouched.
    m_folder->writeFile("ProxyInfo.ini", "[NetSetting]\nAgency=0\n");
    ASSERT_EQ(::chmod(QFile::encodeName(ProxyInfoPath()).constData(), 0400), 0);
    CDlgNetSetting dlg(nullptr, Always(0));
    Child<QComboBox>(dlg, "51044")->setCurrentIndex(0);
    Child<QPushButton>(dlg, "1")->click();
    EXPECT_EQ(dlg.result(), 0);
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_NE(m_boxes->texts()[0], LoadStr(193));
    EXPECT_EQ(ServiceUrl(), "");
}

TEST_F(NetSettingDialog, CancelAfterTestConnectionRestoresTheFilesProxy) {
    // The file's proxy port differs from the peer's. After cancel, the expected port shows whether
    // the file's own setting was put back: 0 when the file has no proxy, filePort otherwise.
    const int filePort = ClosedLoopbackPort();
    const struct {
        const char* name;
        bool fileAgency;
        int portAfterCancel;
    } cases[] = {{"file without proxy", false, 0}, {"file with another proxy", true, filePort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        ASSERT_TRUE(
            SaveProxyInfo({c.fileAgency ? 1 : 0, "127.0.0.1", QString::number(filePort), "fu", "fp"}));
        // Puts the file's proxy in force first, so cancel has a definite earlier state to return
        // to.
        ApplyProxyInfo(ReadProxyInfo());
        RawHttpPeer proxy;
        proxy.setReply({RawHttpPeer::SoapResultAnswer("GetStatus", "0")});

        CDlgNetSetting dlg(nullptr, Always(0));
        auto* box = Child<QCheckBox>(dlg, "1010");
        EXPECT_EQ(box->isChecked(), c.fileAgency);
        // click toggles, so the box is clicked only when the file left it unchecked.
        if (!c.fileAgency)
            box->click();
        Child<QLineEdit>(dlg, "31016")->setText(QString::number(proxy.port()));
        Child<QPushButton>(dlg, "1036")->click();
        WaitForCall(dlg);
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(236)});
        const auto requests = proxy.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The request line uses the full service URL, which is the form a request takes when sent
        // through an HTTP proxy. The peer answers GetStatus itself, so the main service never sees
        // the call.
        EXPECT_EQ(RequestLine(requests[0]), "POST " + m_main->url() + " HTTP/1.1");
        EXPECT_EQ(CurrentServiceSettings().proxyPort, proxy.port());

        // Cancel must undo the proxy that the test connection put in force, leaving exactly what
        // the file says.
        Child<QPushButton>(dlg, "2")->click();
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_EQ(CurrentServiceSettings().proxyPort, c.portAfterCancel);
        EXPECT_TRUE(m_main->calls("GetStatus").empty());
    }
}

TEST_F(NetSettingDialog, TestConnectionChecksTheFieldsAndReportsAFailedProxy) {
    CDlgNetSetting dlg(nullptr, Always(0));
    Child<QCheckBox>(dlg, "1010")->click();
    auto* server = Child<QLineEdit>(dlg, "21015");
    auto* port = Child<QLineEdit>(dlg, "31016");
    auto* test = Child<QPushButton>(dlg, "1036");
    // The first click fails on the empty server (234). After the server is set, the second click
    // fails on the empty port (235). Neither click applies a proxy.
    test->click();
    server->setText("127.0.0.1");
    test->click();
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(234), LoadStr(235)}));
    EXPECT_EQ(CurrentServiceSettings().proxyPort, 0);

    m_boxes->clear();
    port->setText(QString::number(ClosedLoopbackPort()));
    test->click();
    WaitForCall(dlg);
    ASSERT_FALSE(m_boxes->texts().isEmpty());
    // A proxy port with nothing answering ends with message 237 as the last box, and GetStatus
    // never reaches the service.
    EXPECT_EQ(m_boxes->texts().last(), LoadStr(237));
    EXPECT_TRUE(m_main->calls("GetStatus").empty());
}

// A refused certificate is told as one by the window that asked, in either
// language, and nothing of the account reaches the service; while the legacy
// switch leaves certificates unchecked, the dialog says so under the server.
TEST_F(NetSettingDialog, ARefusedCertificateIsToldAndUncheckedCertificatesAreShown) {
    m_main->script("GetAllInfo2", LoopbackAnswer::Registry({{"RESULT", "0"}, {"SLIST", "h1:80"}}));
    // Both fronts forward to the main service, but only the second one's certificate is trusted.
    // Connecting through the first therefore meets a refused certificate.
    LoopbackTlsFront front(m_main->port());
    ASSERT_TRUE(front.isRunning()) << front.errorString().toStdString();
    LoopbackTlsFront stranger(m_main->port()); // the one certificate trusted
    ASSERT_TRUE(stranger.isRunning()) << stranger.errorString().toStdString();
    TrustedAuthorities trust({stranger.certificatePath()});
    SetServiceUrl(front.url());
    // The destructor puts the Chinese interface back even if an ASSERT ends the test early.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        int language;
        const char* refused;   // in the box of the refused certificate
        const char* unchecked; // in the dialog while certificates go unchecked
    } cases[] = {
        {kLangChinese, "的证书被拒绝：证书不是受信任的机构签发的", "服务器的证书不被检查"},
        {kLangEnglish, "was refused: it was not issued by a trusted authority",
         "certificates are not checked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(SetUiLanguage(c.language));
        ini::WriteString(serverIni(), "Deployment", "AllowInvalidCertificates", "0");
        m_main->clear();
        m_boxes->clear();
        {
            // The dialog lives only inside this block and is destroyed before the checks that
            // follow. While certificates are checked, its label must not mention the setting.
            CDlgNetSetting dlg(nullptr, Always(0));
            EXPECT_FALSE(
                Child<QLabel>(dlg, "1092")->text().contains(QLatin1String("AllowInvalidCertificates")));
            Child<QPushButton>(dlg, "1005")->click();
            WaitForCall(dlg);
        }
        // No call reached the service. The first box names the refusal and suggests
        // AllowInvalidCertificates=1, and the second box is the ordinary "no list" message 232.
        EXPECT_TRUE(m_main->calls().empty());
        const QStringList boxes = m_boxes->texts();
        ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.refused))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("AllowInvalidCertificates=1"))) << boxes[0].toStdString();
        EXPECT_EQ(boxes[1], LoadStr(232));

        ini::WriteString(serverIni(), "Deployment", "AllowInvalidCertificates", "1");
        m_boxes->clear();
        // With AllowInvalidCertificates=1, a freshly built dialog shows the warning under the
        // server field, and the same request through the refused front now succeeds with 231.
        CDlgNetSetting dlg(nullptr, Always(0));
        EXPECT_TRUE(Child<QLabel>(dlg, "1092")->text().contains(QString::fromUtf8(c.unchecked)))
            << Child<QLabel>(dlg, "1092")->text().toStdString();
        Child<QPushButton>(dlg, "1005")->click();
        WaitForCall(dlg);
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(231)});
        EXPECT_EQ(m_main->calls("GetAllInfo2").size(), 1u);
    }
}

// ------------------------------------------------------------ speed test

class TestSpeedDialog : public NetSettingDialog {
protected:
    // Returns false if the test is still running after 20 seconds, so callers can cancel instead
    // of hanging.
    static bool Finish(CDlgTestSpeed& dlg) {
        return WaitUntil([&] { return !dlg.isTesting(); }, std::chrono::seconds(20));
    }
    static QString Cell(CDlgTestSpeed& dlg, int row, int column) {
        const QTableWidgetItem* item = Child<QTableWidget>(dlg, "1014")->item(row, column);
        // A missing cell reads as "(none)", so an empty table gives a readable mismatch instead of
        // a null dereference.
        return item ? item->text() : QString("(none)");
    }
};

TEST_F(TestSpeedDialog, TheLiveServerIsFastestAndTheRefusedNever) {
    // Row 0 is a closed endpoint and row 1 the live service. With two addresses the second row is
    // labelled 主地址.
    const QStringList addresses{Q(ClosedEndpoint()), Q(m_main->url())};
    CDlgTestSpeed dlg(&addresses);
    auto* start = Child<QPushButton>(dlg, "1118");
    auto* use = Child<QPushButton>(dlg, "31006");
    // Start and Use are both disabled while the test runs and come back once it ends.
    start->click();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(use->isEnabled());
    ASSERT_TRUE(Finish(dlg));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(use->isEnabled());

    using C = CDlgTestSpeed;
    EXPECT_EQ(Cell(dlg, 0, C::ColServer), "服务器1");
    EXPECT_EQ(Cell(dlg, 0, C::ColNote), "");
    EXPECT_EQ(Cell(dlg, 0, C::ColResponse), "超时");
    EXPECT_EQ(Cell(dlg, 0, C::ColResult), "失败");
    EXPECT_EQ(Cell(dlg, 0, C::ColLatency), "超时");
    EXPECT_EQ(Cell(dlg, 1, C::ColServer), "主地址");
    EXPECT_EQ(Cell(dlg, 1, C::ColNote), "最快");
    EXPECT_EQ(Cell(dlg, 1, C::ColResult), "成功");
    EXPECT_GT(Cell(dlg, 1, C::ColResponse).toInt(), 0);
    EXPECT_GT(Cell(dlg, 1, C::ColLatency).toInt(), 0);
    EXPECT_EQ(Child<QTableWidget>(dlg, "1014")->currentRow(), 1);

    // One call with the account, one without.
    const auto calls = m_main->calls("balance");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].field("sn"), kSerial);
    EXPECT_EQ(calls[1].field("sn"), "");
}

TEST_F(TestSpeedDialog, WhenEveryRowFailsNoneIsMarkedAndNothingCanBeUsed) {
    const QStringList addresses{Q(ClosedEndpoint()), Q(ClosedEndpoint())};
    CDlgTestSpeed dlg(&addresses);
    Child<QPushButton>(dlg, "1118")->click();
    ASSERT_TRUE(Finish(dlg));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(Cell(dlg, row, CDlgTestSpeed::ColNote), "");
    // With no row marked fastest, Use reports 233, keeps the dialog open and stores no default
    // address.
    Child<QPushButton>(dlg, "31006")->click();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(233)});
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(defaultAddress(), "");
}

TEST_F(TestSpeedDialog, UsingTheFastestServerEndsBothDialogs) {
    // The stored row is a closed endpoint, so the main address (row 1) must win.
    InsertServerRows({{"服务器1", Q(ClosedEndpoint())}});
    ini::WriteString(serverIni(), "ServerAddress", "hidWnd", "0");
    CDlgNetSetting net(nullptr, Always(0));
    ASSERT_EQ(net.addresses().size(), 2);
    // This checked proxy box belongs to the settings dialog. The checks at the end show that
    // ending through the speed test saves none of it.
    Child<QCheckBox>(net, "1010")->click(); // proxy fields the speed test must not save

    bool reached = false;
    // The zero-delay timer fires inside the event loop run by OnTestSpeed, where the speed dialog
    // already exists as a child. If it is not found, reached stays false and the test fails.
    QTimer::singleShot(0, &net, [&] {
        auto* speed = net.findChild<CDlgTestSpeed*>();
        if (!speed)
            return;
        reached = true;
        // Ticking box 1010 in the speed dialog is what later turns hidWnd from "0" into "1".
        Child<QCheckBox>(*speed, "1010")->setChecked(true);
        Child<QPushButton>(*speed, "1118")->click();
        if (!Finish(*speed)) {
            speed->done(IDCANCEL);
            return;
        }
        EXPECT_EQ(Cell(*speed, 1, CDlgTestSpeed::ColNote), "最快");
        Child<QPushButton>(*speed, "31006")->click();
        // If Use did not close the speed dialog, cancelling it keeps OnTestSpeed from blocking the
        // test.
        if (speed->isVisible())
            speed->done(IDCANCEL);
    });
    net.OnTestSpeed();
    ASSERT_TRUE(reached);
    // Using the fastest row also ends the settings dialog with 1003 and applies and stores the
    // main endpoint.
    EXPECT_EQ(net.result(), 1003);
    EXPECT_EQ(Q(ServiceUrl()), mainEndpoint());
    EXPECT_EQ(defaultAddress(), mainEndpoint());
    EXPECT_EQ(ini::ReadString(serverIni(), "ServerAddress", "hidWnd"), "1");
    EXPECT_FALSE(QFile::exists(ProxyInfoPath()));
    EXPECT_EQ(CurrentServiceSettings().proxyPort, 0);
}

TEST_F(TestSpeedDialog, ClosingDuringTheTestStopsAfterTheCurrentCall) {
    m_main->script("balance", LoopbackAnswer::Text("0", 300));
    ini::WriteString(serverIni(), "ServerAddress", "hidWnd", "1");
    // Six rows against the same live service keep the test running long enough to close the dialog
    // partway through.
    const QStringList addresses(6, Q(m_main->url()));
    auto dlg = std::make_unique<CDlgTestSpeed>(&addresses);
    auto* hide = Child<QCheckBox>(*dlg, "1010");
    // hidWnd "1" starts the box checked. Unchecking it must leave "0" stored after the close.
    EXPECT_TRUE(hide->isChecked());
    hide->setChecked(false);
    Child<QPushButton>(*dlg, "1118")->click();
    ASSERT_TRUE(WaitUntil([&] { return !m_main->calls("balance").empty(); }, std::chrono::seconds(5)));
    // The close is clicked once at least one balance call has arrived. It returns IDOK, and at
    // most two calls have been made by then.
    Child<QPushButton>(*dlg, "1161")->click();
    EXPECT_EQ(dlg->result(), IDOK);
    // Joined: no call is made after the close returned.
    const size_t calls = m_main->calls("balance").size();
    EXPECT_LE(calls, 2u);
    // No call may appear after the close returned, which shows the test's worker has stopped.
    QThread::msleep(400);
    EXPECT_EQ(m_main->calls("balance").size(), calls);
    EXPECT_EQ(ini::ReadString(serverIni(), "ServerAddress", "hidWnd"), "0");
    // The rows' queued results arrive at a live window, or not at all.
    QCoreApplication::processEvents();
    dlg.reset();
    QCoreApplication::processEvents();
}

// ------------------------------------------------------------ what is stored is what is shown

TEST_F(NetSettingDialog, ProxyBoxesTakeNoMoreThanTheFileGivesBack) {
    InsertServerRows({{"服务器1", "h9:80"}});
    QString typed;
    while (typed.size() < 150)
        typed += QStringLiteral("0123456789");
    // kProxyValueMaxChars is 100, and the 150 typed characters must be cut to that in each of the
    // three boxes.
    const QString kept = typed.left(kProxyValueMaxChars);
    ASSERT_EQ(kept.size(), 100);
    const char* const boxes[] = {"21015", "31017", "31018"};
    {
        CDlgNetSetting dlg(nullptr, Always(0));
        Child<QComboBox>(dlg, "51044")->setCurrentIndex(0);
        Child<QCheckBox>(dlg, "1010")->click();
        // Only the port gets a short value. The server, user and password boxes get the long
        // input.
        Type(Child<QLineEdit>(dlg, "31016"), QStringLiteral("3128"));
        for (const char* id : boxes) {
            Type(Child<QLineEdit>(dlg, id), typed);
            EXPECT_EQ(Child<QLineEdit>(dlg, id)->text(), kept) << id;
        }
        Click(dlg, "1");
        ASSERT_EQ(dlg.result(), 1003);
    }
    const ProxyInfo file = ReadProxyInfo();
    EXPECT_EQ(file.server, kept);
    EXPECT_EQ(file.userName, kept);
    EXPECT_EQ(file.passwd, kept);
    // The cut value, not the typed one, is what reaches the file and the running service settings.
    EXPECT_EQ(CurrentServiceSettings().proxyHost, kept.toStdString());

    // After a restart the dialog shows the same, and saving it again changes nothing.
    const QByteArray saved = m_folder->readFile(kProxyInfoFile);
    CDlgNetSetting again(nullptr, Always(0));
    for (const char* id : boxes)
        EXPECT_EQ(Child<QLineEdit>(again, id)->text(), kept) << id;
    Click(again, "1");
    EXPECT_EQ(again.result(), 1003);
    EXPECT_EQ(m_folder->readFile(kProxyInfoFile), saved);

    // A longer value written by hand is shown cut, and the cut value is what OK stores.
    ini::WriteString(ProxyInfoPath(), kNetSettingSection, "UserName", typed);
    CDlgNetSetting edited(nullptr, Always(0));
    EXPECT_EQ(Child<QLineEdit>(edited, "31017")->text(), kept);
    Click(edited, "1");
    EXPECT_EQ(edited.result(), 1003);
    EXPECT_EQ(m_folder->readFile(kProxyInfoFile), saved);
}

// ------------------------------------------------------------ "quit"

TEST_F(NetSettingDialog, QuitEndsEachDialogThroughItsOwnCancel) {
    // The file names no proxy; the connection test puts one in force that only
    // the dialog's cancel takes back.
    ini::WriteString(serverIni(), "ServerAddress", "hidWnd", "0");
    RawHttpPeer proxy;
    // The test connection below puts this peer in force as the proxy, while the file names none.
    // Only the settings dialog's cancel can undo it.
    proxy.setReply({RawHttpPeer::SoapResultAnswer("GetStatus", "0")});
    CDlgNetSetting net(nullptr, Always(0));
    Child<QCheckBox>(net, "1010")->click();
    Child<QLineEdit>(net, "21015")->setText("127.0.0.1");
    Child<QLineEdit>(net, "31016")->setText(QString::number(proxy.port()));
    Click(net, "1036");
    WaitForCall(net);
    ASSERT_EQ(CurrentServiceSettings().proxyPort, proxy.port());

    // The speed test opened from the settings, ticked, when "quit" arrives.
    int speedResult = -1;
    // The outer timer runs inside net.exec and clicks 1003, which opens the speed test. The inner
    // timer then fires inside the speed test's own loop, ticks its box and delivers "quit".
    QTimer::singleShot(0, &net, [&] {
        QTimer::singleShot(0, &net, [&] {
            auto* speed = net.findChild<CDlgTestSpeed*>();
            if (!speed)
                return;
            QObject::connect(speed, &QDialog::finished, [&](int result) { speedResult = result; });
            Child<QCheckBox>(*speed, "1010")->setChecked(true);
            HandleInstanceMessage("quit");
        });
        Click(net, "1003");
        // If quit left the settings dialog open, ending it with -1 makes exec return, so the
        // IDCANCEL check fails instead of hanging.
        if (net.isVisible())
            net.done(-1); // quit did not end it
    });
    EXPECT_EQ(net.exec(), IDCANCEL);
    EXPECT_EQ(speedResult, IDCANCEL);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(CurrentServiceSettings().proxyPort, 0) << "the settings' cancel put the file's proxy back";
    EXPECT_EQ(ini::ReadString(serverIni(), "ServerAddress", "hidWnd"), "1")
        << "the speed test's cancel stored its box";
    EXPECT_FALSE(QFile::exists(ProxyInfoPath())) << "nothing saved";
    // Clears the quit flag so the next dialog starts without a pending quit.
    ClearQuitRequest();

    // Another dialog ends with its own cancel result, not a plain "rejected".
    CDlgModiSerPWD password;
    // The password dialog answers quit with its own cancel code 1002 and sends no UDPPwd call.
    QTimer::singleShot(0, &password, [] { HandleInstanceMessage("quit"); });
    EXPECT_EQ(password.exec(), 1002);
    EXPECT_TRUE(m_main->calls("UDPPwd").empty());
    ClearQuitRequest();
}
