/*
 * Drives a virtual X server for interface tests: Xvfb starts on a free display, is checked with
 * xdotool until it takes clients, and is stopped on destruction. Keys, typing and clicks are each
 * a separate xdotool run with DISPLAY set to that display. Widget lookups go to a probe plugin
 * inside the program under test: exposeProbe puts the plugin path and socket name into that
 * program's environment, and ask, locate and visibleWidgets each send one tab-separated query line
 * over the local socket and read one answer line. The socket name is set only once the server
 * accepts, so a server that never started leaves it empty.
 */
#include "tests/support/xvfb_server.h"

#include "tests/support/test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#ifndef CORVELANE_PROBE_PLUGIN_DIR
// An empty plugin path when the build supplies none.
#define CORVELANE_PROBE_PLUGIN_DIR ""
#endif

bool XvfbServer::Available() {
    // Both programs are needed, since xdotool checks the server as well as sending input.
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

XvfbServer::XvfbServer() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // A server that announced its display but takes no client is started
    // once more, on whatever display is free then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Start(xvfb) && Accepts()) {
            // The name joins the display number without its colon and this process's id, so runs
            // on separate displays or in separate processes get separate sockets.
            m_probeSocket = QStringLiteral("%1/corvelane-probe-%2-%3")
                                .arg(QDir::tempPath(), m_display.mid(1))
                                .arg(QCoreApplication::applicationPid());
            return;
        }
        // A server that started but never accepted is stopped before the next try; after two
        // failures m_display stays empty.
        Stop();
        m_display.clear();
    }
}

bool XvfbServer::Start(const QString& xvfb) {
    // Xvfb picks a free display and writes its number to our pipe. Without
    // -noreset the server resets whenever its last client leaves (each
    // xdotool call is one), and a program connecting at that moment is
    // refused.
    m_process.setProgram(xvfb);
    m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    // Waits up to 100 × 100 ms for the line with the display number.
    for (int i = 0; i < 100 && !m_process.canReadLine(); ++i)
        m_process.waitForReadyRead(100);
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.isEmpty())
        m_display = QStringLiteral(":") + QString::fromLatin1(line);
    return !m_display.isEmpty();
}

// True once a client can connect (xdotool exits 0 only after it did).
bool XvfbServer::Accepts() const {
    // Up to 20 tries, each giving xdotool up to 5 s, 100 ms apart; gives up at once when Xvfb has
    // exited.
    for (int i = 0; i < 20; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        if (p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(100);
    }
    return false;
}

void XvfbServer::Stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

XvfbServer::~XvfbServer() {
    Stop();
}

QString XvfbServer::xdotool(const QStringList& arguments) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    // The exit status is not checked; the result is whatever was printed, trimmed.
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString XvfbServer::windowNamed(const QString& name) const {
    // xdotool's own name search cannot match UTF-8 titles.
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral(".")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        if (xdotool({QStringLiteral("getwindowname"), id}).contains(name))
            return id;
    return QString();
}

void XvfbServer::key(const QString& key, const QString& window) const {
    if (!window.isEmpty()) {
        const QString id = windowNamed(window);
        // When the window is not found, the key still goes to whatever has focus.
        if (!id.isEmpty()) {
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        }
    }
    xdotool({QStringLiteral("key"), key});
}

void XvfbServer::type(const QString& text) const {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool XvfbServer::pressUntil(const QString& key, const QString& window,
                            const std::function<bool()>& done) const {
    // Up to four presses, each followed by a wait of TimeBoundMs(3000); true as soon as `done`
    // holds.
    for (int attempt = 0; attempt < 4; ++attempt) {
        this->key(key, window);
        if (WaitUntil(done, std::chrono::milliseconds(TimeBoundMs(3000))))
            return true;
    }
    return false;
}

// Only takes effect if applied to the program's environment before it starts, so that its probe
// listens at m_probeSocket.
void XvfbServer::exposeProbe(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(CORVELANE_PROBE_PLUGIN_DIR));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("corvelaneprobe"));
    environment.insert(QStringLiteral("CORVELANE_PROBE_SOCKET"), m_probeSocket);
}

namespace {
// Returns an empty string when the connection or the reply times out; only the first reply line is
// read.
QString AskProbe(const QString& socketName, const QStringList& query) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(TimeBoundMs(2000)))
        return QString();
    socket.write(query.join(QLatin1Char('\t')).toUtf8() + '\n');
    socket.flush();
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(TimeBoundMs(5000)))
            return QString();
    return QString::fromUtf8(socket.readLine()).trimmed();
}
} // namespace

QString XvfbServer::ask(const QStringList& query) const {
    return AskProbe(m_probeSocket, query);
}

QString XvfbServer::visibleWidgets() const {
    return AskProbe(m_probeSocket, {QStringLiteral("names")});
}

std::optional<QRect> XvfbServer::locate(const QStringList& query) const {
    const QStringList words = AskProbe(m_probeSocket, query).split(QLatin1Char(' '));
    // The reply must be four space-separated numbers, x y width height; anything else, or an empty
    // rectangle, means not found.
    if (words.size() != 4)
        return std::nullopt;
    const QRect r(words[0].toInt(), words[1].toInt(), words[2].toInt(), words[3].toInt());
    return r.isEmpty() ? std::nullopt : std::optional<QRect>(r);
}

bool XvfbServer::clickOn(const QStringList& query, int button, std::chrono::milliseconds within) const {
    std::optional<QRect> where;
    // Repeats locate until the widget appears within the scaled bound, then clicks its centre: the
    // rectangle 10 20 100 40 gives (59, 39).
    if (!WaitUntil([&] { return (where = locate(query)).has_value(); },
                   std::chrono::milliseconds(TimeBoundMs(static_cast<int>(within.count())))))
        return false;
    clickAt(where->center(), button);
    return true;
}

bool XvfbServer::waitForKeyboard(const QString& title, std::chrono::milliseconds within) const {
    return WaitUntil(
        [&] {
            // Asks the probe with "keyboard" and the title; it counts as ready when the answer is
            // a non-empty rectangle.
            return locate({QStringLiteral("keyboard"), title}).has_value();
        },
        std::chrono::milliseconds(TimeBoundMs(static_cast<int>(within.count()))));
}

void XvfbServer::clickAt(const QPoint& point, int button) const {
    // Not --sync: it waits for the pointer to move, for ever when it is
    // there already.
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    xdotool({QStringLiteral("click"), QString::number(button)});
}
