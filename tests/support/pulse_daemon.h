#pragma once
// A PulseAudio daemon of the test's own, in a private runtime folder: a sine
// source (the default input, 440 Hz unless told) and a null sink (the default
// output). While it lives, this process's PulseAudio clients (Qt Multimedia)
// talk to it and to nothing else, also after it has ended.
//
// Qt Multimedia connects once per process, at its first use, and does not
// look for another server after that, so a test that uses one of these must
// run in a process of its own (ctest runs every test so).
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

class PulseDaemon {
public:
    enum class Kind { SineSource, Absent };

    // Absent: no daemon at all; clients find an empty folder where its
    // socket would be and do not start one of their own.
    explicit PulseDaemon(Kind kind = Kind::SineSource, int frequency = 440);
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // True when the pulseaudio program is installed.
    static bool Available();
    // True once the daemon takes clients (always false for Absent).
    bool running() const { return m_running; }
    // What the daemon wrote, for a failure's message.
    QString log();

private:
    void SetEnv(const char* name, const QByteArray& value);

    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_running = false;
    std::map<QByteArray, std::optional<QByteArray>> m_savedEnv;
};
