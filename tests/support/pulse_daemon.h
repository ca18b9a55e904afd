#pragma once
// The test process's own PulseAudio daemon, in a private runtime folder: a
// sine source (the default input, 440 Hz) and a null sink (the default
// output). From the first use on, the process's PulseAudio clients (Qt
// Multimedia) talk to it and to nothing else, also after it has ended, so
// that they neither reach the user's own sound server nor have one started.
//
// Qt Multimedia connects to a sound server once per process, at its first
// use, and keeps the devices it found then. When it loses the server it tries
// once more a few seconds later, and after that try fails never again. So the
// process has one daemon, at one socket, started by the first test that
// needs it and left running for the others; a test that takes the server
// away for good runs in a process of its own (RanInProcessOfItsOwn).
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PulseDaemon {
public:
    // True when the pulseaudio program is installed.
    static bool Available();
    // The process's daemon, made (and the clients pointed at its socket) at
    // the first call; not yet started.
    static PulseDaemon& Shared();

    // Starts the daemon unless it runs; true once it takes clients.
    bool Start();
    // Ends it; the clients then find no server at all.
    void Stop();
    // Tells it to end and returns at once: it goes while the caller goes on.
    // Stop() then waits for its end.
    void Terminate();
    bool running() const { return m_process.state() == QProcess::Running; }
    // What the daemon wrote, for a failure's message.
    QString log();

    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

private:
    PulseDaemon();
    ~PulseDaemon();
    static void Destroy();

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_log;
};

// For a test that leaves the process without a sound server. When the
// process runs other tests too (or runs its tests more than once), runs the
// calling test again in a process of its own, reports a failure of it as this
// test's, and returns true: the caller returns at once. False when the test
// is alone in its process and goes on here.
// With `rounds` above 1 the test runs that many times, each in a process of
// its own, wherever it was started; TestRound() tells each which it is.
bool RanInProcessOfItsOwn(int rounds = 1);
// The round this process runs (RanInProcessOfItsOwn); 0 outside rounds.
int TestRound();
