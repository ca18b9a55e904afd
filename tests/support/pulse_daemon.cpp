#include "tests/support/pulse_daemon.h"

#include "tests/support/test_helpers.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>

bool PulseDaemon::Available() {
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

void PulseDaemon::SetEnv(const char* name, const QByteArray& value) {
    if (!m_savedEnv.count(name))
        m_savedEnv[name] =
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
}

PulseDaemon::PulseDaemon(Kind kind, int frequency) {
    if (!m_dir.isValid())
        return;
    const QString dir = m_dir.path();
    const QString socket = dir + QStringLiteral("/native");

    // The clients: only our socket, no cookie from the user's home, and no
    // daemon started on their own when ours is absent.
    const QString clientConf = dir + QStringLiteral("/client.conf");
    QFile conf(clientConf);
    if (conf.open(QIODevice::WriteOnly))
        conf.write("autospawn = no\n");
    conf.close();
    SetEnv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    SetEnv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConf));
    SetEnv("PULSE_COOKIE", QFile::encodeName(dir + QStringLiteral("/cookie")));
    if (kind == Kind::Absent || !Available())
        return;

    // The daemon: its home, runtime and state folders all inside ours, no
    // configuration read (-n), never ending on its own, loaded modules only.
    // As root it runs too (with a warning), as a user daemon.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/runtime"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("pulseaudio")));
    m_process.setArguments({
        QStringLiteral("-n"),
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disallow-exit"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--high-priority=no"),
        QStringLiteral("--realtime=no"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
        QStringLiteral("-L"),
        QStringLiteral("module-sine-source frequency=%1").arg(frequency),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink"),
    });
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    m_running = WaitUntil(
        [&] {
            if (m_process.state() == QProcess::NotRunning)
                return true;
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(200);
        },
        std::chrono::milliseconds(TimeBoundMs(10000)));
    m_running = m_running && m_process.state() == QProcess::Running;
}

PulseDaemon::~PulseDaemon() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Qt Multimedia keeps trying to reconnect. PULSE_SERVER stays on the
    // gone socket, so that it neither reaches the user's own sound server
    // nor has one started for it.
    for (const auto& [name, value] : m_savedEnv) {
        if (name == "PULSE_SERVER")
            continue;
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString PulseDaemon::log() {
    return QString::fromUtf8(m_process.readAll());
}
