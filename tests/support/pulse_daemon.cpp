/*
 * Gives the test process one PulseAudio daemon of its own, and lets a test run again in child
 * processes. Shared() creates the single instance on first use, and its constructor points this
 * process's PulseAudio clients at a socket inside a temporary folder through environment
 * variables. Those clients stay pointed there whether or not the daemon runs. Start() launches
 * pulseaudio with its home and state folders in that same folder and waits until the socket
 * accepts connections. Terminate() and Stop() end it, and log() gathers its output.
 * RanInProcessOfItsOwn() starts the current binary again, filtered to one test, and marks the
 * child with an environment variable that TestRound() reads back.
 */
#include "tests/support/pulse_daemon.h"

#include "tests/support/test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/prctl.h>

namespace {
// The one instance behind Shared(). It is null before the first call and again after Destroy().
PulseDaemon* g_shared = nullptr;
}

bool PulseDaemon::Available() {
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

PulseDaemon& PulseDaemon::Shared() {
    if (!g_shared) {
        g_shared = new PulseDaemon;
        // Ended with the application, while QProcess still works.
        qAddPostRoutine(&PulseDaemon::Destroy);
    }
    return *g_shared;
}

void PulseDaemon::Destroy() {
    delete g_shared;
    g_shared = nullptr;
}

PulseDaemon::PulseDaemon() {
    // The clients: only our socket, no cookie from the user's home, and no
    // daemon started on their own when ours is absent.
    const QString dir = m_dir.path();
    const QString clientConf = dir + QStringLiteral("/client.conf");
    QFile conf(clientConf);
    if (conf.open(QIODevice::WriteOnly))
        conf.write("autospawn = no\n");
    conf.close();
    // qputenv changes this process's own environment, so clients in this process read these
    // settings whenever they first connect, even before Start() has run.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir + QStringLiteral("/native")));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConf));
    qputenv("PULSE_COOKIE", QFile::encodeName(dir + QStringLiteral("/cookie")));
}

PulseDaemon::~PulseDaemon() {
    Stop();
}

bool PulseDaemon::Start() {
    if (running())
        return true;
    if (!m_dir.isValid() || !Available())
        return false;
    // Moves output from an earlier run of the same QProcess into m_log before the process is
    // reused, so that output is kept.
    log();
    // The daemon: its home, runtime and state folders all inside ours, no
    // configuration read (-n), never ending on its own, loaded modules only.
    // As root it runs too (with a warning), as a user daemon.
    const QString dir = m_dir.path();
    const QString socket = dir + QStringLiteral("/native");
    // A socket file left by an earlier daemon run is removed, so the native protocol module can
    // create it again at the path the clients already use.
    QFile::remove(socket);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/runtime"));
    // The constructor put the PULSE_* client variables into this process's environment. The daemon
    // must not inherit them, nor the session bus or the X display.
    for (const char* variable :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"})
        env.remove(QString::fromLatin1(variable));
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
        QStringLiteral("module-sine-source frequency=440"),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink"),
    });
    // A test process that dies takes its daemon with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    const bool listening = WaitUntil(
        [&] {
            // A daemon that has already exited ends the wait early. The running() check below then
            // reports the failure.
            if (m_process.state() == QProcess::NotRunning)
                return true;
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(200);
        },
        std::chrono::milliseconds(TimeBoundMs(10000)));
    // Both checks are needed, because the wait may have stopped when the daemon exited, or it may
    // have timed out.
    return listening && running();
}

void PulseDaemon::Terminate() {
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
}

void PulseDaemon::Stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Sends SIGTERM first, and SIGKILL only if the daemon has not ended within five seconds. The
    // second wait then reaps it.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString PulseDaemon::log() {
    if (m_process.isOpen())
        m_log += QString::fromUtf8(m_process.readAll());
    return m_log;
}

namespace {
// Set in the process of one round of a test run in processes of their own.
constexpr char kTestRoundVariable[] = "CORVELANE_TEST_ROUND";
} // namespace

bool RanInProcessOfItsOwn(int rounds) {
    if (qEnvironmentVariableIsSet(kTestRoundVariable))
        return false;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    // The test is alone in its process, with one round and no repeat, so it can run here directly.
    if (rounds <= 1 && unit.test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1)
        return false;
    const ::testing::TestInfo& test = *unit.current_test_info();
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Its own daemon, not ours.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The constructor set these in this process. Removing them leaves the child to set up its
        // own daemon.
        for (const char* variable : {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"})
            env.remove(QString::fromLatin1(variable));
        // The round number marks the child. The child therefore takes the early return above, and
        // TestRound() reports this value.
        env.insert(QString::fromLatin1(kTestRoundVariable), QString::number(round));
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(
            {QStringLiteral("--gtest_filter=%1.%2")
                 .arg(QString::fromUtf8(test.test_suite_name()), QString::fromUtf8(test.name()))});
        child.start();
        const bool ended = child.waitForFinished(TimeBoundMs(120000));
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
        EXPECT_TRUE(ended) << output;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        // A zero exit code alone would also result when the filter matches no test. The summary
        // line shows that exactly one test ran and passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        if (::testing::Test::HasFailure())
            break;
    }
    // Returns true even when a round failed, because that failure is already recorded against the
    // calling test.
    return true;
}

int TestRound() {
    return qEnvironmentVariableIntValue(kTestRoundVariable);
}
