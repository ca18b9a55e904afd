/*
 * Runs a scripted HTTP or HTTPS server in a child process and reads back the requests it saw. For
 * HTTPS, the constructor makes a self-signed certificate in a temporary folder with openssl and
 * passes its files to the script. The script reports each request as a line holding "REQUEST " and
 * a JSON object. readOutput parses those lines into HttpRequestRecord values, which pile up until
 * requests() returns them.
 */
#include "tests/support/http_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString ScriptPath() {
    return QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/http_server.py");
}

// An IPv4 or IPv6 address rather than a host name.
bool IsAddress(const QString& host) {
    if (host.contains(QLatin1Char(':')))
        return true;
    for (const QChar c : host)
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    return !host.isEmpty();
}

// Runs openssl in `folder` with `arguments`; false with `error` when it fails.
bool RunOpenssl(const QString& folder, const QStringList& arguments, QString& error) {
    // openssl is looked up on PATH on every call, and its absence is reported through error, not
    // thrown.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        error = QStringLiteral("openssl not found");
        return false;
    }
    QProcess p;
    // The working folder makes the relative names such as key.pem and cert.pem land in folder.
    p.setWorkingDirectory(folder);
    // Merged channels put openssl's error text into the message, which names the subcommand, e.g.
    // "openssl req failed: ...".
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("openssl %1 failed: %2")
                    .arg(arguments.value(0), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

} // namespace

// Writes key.pem and cert.pem into folder: an unencrypted P-256 key and a self-signed certificate
// valid for two days, whose subjectAltName is IP: or DNS: as IsAddress decides.
bool MakeSelfSignedCertificate(const QString& folder, QString& error, const QString& host) {
    // An EC key: made in milliseconds, unlike RSA.
    return RunOpenssl(folder,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                       QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=") + host, QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=") +
                           (IsAddress(host) ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + host},
                      error);
}

bool MakeExpiredCertificate(const QString& folder, QString& error, const QString& host) {
    QFile config(folder + QStringLiteral("/ca.cnf"));
    QFile index(folder + QStringLiteral("/index.txt"));
    QFile serial(folder + QStringLiteral("/serial"));
    // openssl ca needs a config, an index database (left empty here) and a starting serial, and
    // all three are written before openssl runs.
    if (!config.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly) ||
        !serial.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write the signing files");
        return false;
    }
    // copy_extensions carries the request's subjectAltName into the certificate; the names policy
    // only requires a commonName.
    config.write("[ca]\ndefault_ca = signer\n[signer]\ndatabase = index.txt\nnew_certs_dir = .\n"
                 "serial = serial\ndefault_md = sha256\npolicy = names\ncopy_extensions = copy\n"
                 "unique_subject = no\n[names]\ncommonName = supplied\n");
    serial.write("01\n");
    // The files are closed before openssl reads them, so their contents are on disk.
    config.close();
    index.close();
    serial.close();
    const QString altName = (IsAddress(host) ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + host;
    // First a key and a request are made, then a self-signed certificate whose fixed start and end
    // dates both lie in the past; the second call runs only when the first succeeds.
    return RunOpenssl(folder,
                      {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                       QStringLiteral("request.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + host,
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altName},
                      error) &&
           RunOpenssl(folder,
                      {QStringLiteral("ca"), QStringLiteral("-selfsign"), QStringLiteral("-keyfile"),
                       QStringLiteral("key.pem"), QStringLiteral("-in"), QStringLiteral("request.csr"),
                       QStringLiteral("-out"), QStringLiteral("cert.pem"), QStringLiteral("-startdate"),
                       QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                       QStringLiteral("20200102000000Z"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                       QStringLiteral("-config"), QStringLiteral("ca.cnf")},
                      error);
}

HttpRequestRecord RequestRecordFromJson(const QJsonObject& o) {
    HttpRequestRecord r;
    r.requestLine = o.value(QStringLiteral("line")).toString();
    // Example: "GET /a/b?x=1 HTTP/1.1" gives method GET, path /a/b and query x=1. With no "?" the
    // query stays empty, and a short line leaves its missing parts empty.
    const QStringList parts = r.requestLine.split(QLatin1Char(' '));
    r.method = parts.value(0);
    const QString target = parts.value(1);
    const qsizetype q = target.indexOf(QLatin1Char('?'));
    r.path = q < 0 ? target : target.left(q);
    r.query = q < 0 ? QString() : target.mid(q + 1);
    // Headers keep the script's order and any duplicates.
    for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        r.headers.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return r;
}

QString HttpRequestRecord::header(const QString& name) const {
    // The first header whose name matches, ignoring case, wins; the result is empty when none
    // matches.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QString();
}

bool HttpRequestRecord::hasExactHeader(const QString& name, const QString& value) const {
    // Name and value must both match exactly, but any one of several repeated headers is enough.
    for (const auto& h : headers)
        if (h.first == name && h.second == value)
            return true;
    return false;
}

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme, const QString& folder) : m_scheme(scheme) {
    QStringList args;
    if (!folder.isEmpty())
        args << QStringLiteral("--folder") << folder;
    if (scheme == Scheme::Https) {
        m_certDir = std::make_unique<QTemporaryDir>();
        // Any certificate failure leaves m_error set and returns before the script starts.
        if (!m_certDir->isValid()) {
            m_error = QStringLiteral("no temporary folder for the certificate");
            return;
        }
        if (!MakeSelfSignedCertificate(m_certDir->path(), m_error))
            return;
        args << QStringLiteral("--cert") << m_certDir->filePath(QStringLiteral("cert.pem"))
             << QStringLiteral("--key") << m_certDir->filePath(QStringLiteral("key.pem"));
    }
    if (!m_peer.start(ScriptPath(), args))
        m_error = m_peer.error();
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(path);
}

QString LoopbackHttpServer::certificatePath() const {
    // Empty for an HTTP server or for one whose certificate folder was never made.
    return m_certDir ? m_certDir->filePath(QStringLiteral("cert.pem")) : QString();
}

void LoopbackHttpServer::readOutput() {
    for (const QByteArray& line : m_peer.takeLines()) {
        if (!line.startsWith("REQUEST "))
            continue;
        // mid(8) skips the "REQUEST " prefix; other output lines are ignored.
        HttpRequestRecord r = RequestRecordFromJson(QJsonDocument::fromJson(line.mid(8)).object());
        m_requests.push_back(std::move(r));
    }
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests(size_t atLeast, int timeoutMs) {
    // Reads what is already there, then waits for more output until atLeast requests are recorded
    // or the deadline passes, so fewer may come back on timeout. Earlier requests are never
    // dropped, so the counts are cumulative.
    QDeadlineTimer deadline(timeoutMs);
    readOutput();
    while (m_requests.size() < atLeast && m_peer.waitForOutput(deadline))
        readOutput();
    return m_requests;
}

QByteArray LoopbackHttpServer::shortBody() {
    return QByteArrayLiteral("short answer 123");
}

QByteArray LoopbackHttpServer::longBody() {
    QByteArray body(5000, '\0');
    // The letters a to z repeat: byte 26 is 'a' again and byte 4999 is 'h'.
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

QByteArray LoopbackHttpServer::missingBody() {
    return QByteArray("页面不存在 (not found)"); // the source is UTF-8, like the script's answer
}

QByteArray LoopbackHttpServer::gbkErrorBody() {
    // "余额不足" in code page 936.
    return QByteArray::fromHex("d3e0b6eeb2bbd7e3");
}
