// The sound recorder against a PulseAudio daemon of the test's own whose
// default input is a 440 Hz sine: the take as a WAV file the voice service
// takes, the timer that ends it, and what the user sees without any input.
// The tests share the process's PulseAudio daemon (tests/support/pulse_daemon.h);
// the two that leave the process without one run in a process of their own,
// so that all pass in any order, in one process or each in its own.
#include "channels/wav_writer.h"
#include "gui/channels/rec_sound_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/pulse_daemon.h"
#include "tests/support/test_helpers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QTimer>

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Remembers what the dialog asked for and ends the take when the test says.
class ManualTakeTimer : public TakeTimer {
public:
    struct State {
        int milliseconds = 0;
        bool active = false;
        std::function<void()> onTimeout;
    };
    explicit ManualTakeTimer(State& state) : m_state(state) {}
    void Start(int milliseconds, std::function<void()> onTimeout) override {
        m_state = {milliseconds, true, std::move(onTimeout)};
    }
    void Cancel() override { m_state.active = false; }

private:
    State& m_state;
};

class VoiceRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialog = std::make_unique<CdlgRecSound>();
        m_dialog->SetTakeTimer(std::make_unique<ManualTakeTimer>(m_timer));
    }
    void TearDown() override { m_dialog.reset(); }

    static PulseDaemon& Daemon() { return PulseDaemon::Shared(); }
    static std::string DaemonLog() { return Daemon().log().toStdString(); }

    QString SoundFolder() const { return m_folder.file(QStringLiteral("sound")); }
    QFileInfoList SoundFiles() const {
        return QDir(SoundFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // "record, stop, play, finish" as enabled (1) or not (0).
    QString Buttons() {
        QString state;
        for (const char* id : {"3", "5", "1097", "1098"})
            state += Child<QAbstractButton>(*m_dialog, id)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return state;
    }
    // Waits until the take in progress holds `seconds` of sound.
    static bool WaitForSeconds(CdlgRecSound& dialog, int seconds) {
        return WaitUntil(
            [&] {
                const auto* take = dialog.findChild<QTemporaryFile*>();
                return take && take->size() >= kWavHeaderBytes + seconds * 11025;
            },
            std::chrono::milliseconds(TimeBoundMs(20000)));
    }

    ProgramFolder m_folder;
    MessageBoxRecorder m_boxes;
    ManualTakeTimer::State m_timer;
    std::unique_ptr<CdlgRecSound> m_dialog;
};

// The pitch of unsigned 8-bit samples at 11,025 Hz by their zero crossings.
double FrequencyByZeroCrossings(const QByteArray& samples) {
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i)
        if ((static_cast<uint8_t>(samples[i - 1]) >= 128) != (static_cast<uint8_t>(samples[i]) >= 128))
            ++crossings;
    return crossings / 2.0 / (static_cast<double>(samples.size()) / 11025);
}

// A written take: a RIFF WAV of 11,025 Hz, 8-bit, mono whose sizes match the
// file; its samples.
QByteArray CheckedSamples(const QString& path) {
    const QByteArray file = ReadFileBytes(path);
    EXPECT_GT(file.size(), kWavHeaderBytes);
    if (file.size() <= kWavHeaderBytes)
        return {};
    EXPECT_EQ(file.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), static_cast<uint32_t>(file.size() - 8));
    EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 20), 1u);
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 22), 1u) << "mono";
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 24), 11025u);
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 34), 8u) << "8-bit";
    EXPECT_EQ(file.mid(36, 4), "data");
    const uint32_t data = qFromLittleEndian<quint32>(file.constData() + 40);
    EXPECT_EQ(kWavHeaderBytes + data + (data & 1), static_cast<uint32_t>(file.size()));
    return file.mid(kWavHeaderBytes, data);
}

TEST_F(VoiceRecorder, SineSourceGivesA440HzWav) {
    ASSERT_TRUE(Daemon().Start()) << DaemonLog();

    const QString name = QFileInfo(m_dialog->FilePath()).completeBaseName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(QFileInfo(m_dialog->FilePath()).absolutePath(), SoundFolder());
    EXPECT_EQ(Child<QLabel>(*m_dialog, "1096")->text(), QStringLiteral("文  件  名: %1.wav").arg(name));
    EXPECT_EQ(Child<QLabel>(*m_dialog, "1095")->text(),
              QStringLiteral("文件路径:  %1/sound/").arg(m_folder.path()));
    EXPECT_EQ(Buttons(), QStringLiteral("1000"));

    Click(*m_dialog, "3");
    EXPECT_EQ(Buttons(), QStringLiteral("0100"));
    EXPECT_TRUE(m_timer.active);
    EXPECT_EQ(m_timer.milliseconds, 46000);
    ASSERT_TRUE(WaitForSeconds(*m_dialog, 2)) << DaemonLog();

    Click(*m_dialog, "5");
    EXPECT_FALSE(m_timer.active) << "the stop button ends the timer";
    EXPECT_EQ(Buttons(), QStringLiteral("0011"));
    EXPECT_FALSE(QFileInfo::exists(m_dialog->FilePath())) << "named only by 完成(&O)";

    // The take plays: Qt reads it as a valid WAV.
    Click(*m_dialog, "1097");
    auto* player = m_dialog->findChild<QSoundEffect*>();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&] { return player->status() != QSoundEffect::Loading && player->status() != QSoundEffect::Null; },
        std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(player->status(), QSoundEffect::Ready);

    Click(*m_dialog, "1098");
    EXPECT_EQ(m_dialog->result(), 1003);
    ASSERT_EQ(SoundFiles().size(), 1) << "the temporary file is gone";
    EXPECT_EQ(SoundFiles()[0].absoluteFilePath(), m_dialog->FilePath());
    const QByteArray samples = CheckedSamples(m_dialog->FilePath());
    EXPECT_GE(samples.size(), 2 * 11025);
    EXPECT_NEAR(FrequencyByZeroCrossings(samples), 440.0, 20.0);
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(VoiceRecorder, TakeEndsByItsTimerAndNeverReplacesAFile) {
    ASSERT_TRUE(Daemon().Start()) << DaemonLog();

    // Closing the dialog drops the take, also one that was played (which
    // gives the temporary file a name).
    {
        CdlgRecSound closed;
        Click(closed, "3");
        ASSERT_TRUE(WaitForSeconds(closed, 1));
        Click(closed, "5");
        Click(closed, "1097");
        closed.reject();
    }
    EXPECT_TRUE(SoundFiles().isEmpty());

    Click(*m_dialog, "3");
    ASSERT_EQ(m_timer.milliseconds, 46000);
    ASSERT_TRUE(WaitForSeconds(*m_dialog, 1));
    m_timer.onTimeout();
    EXPECT_EQ(Buttons(), QStringLiteral("0011")) << "as after 停止(&S)";

    // A file of that name already there is kept, and so is the take: once
    // that file is gone 完成(&O) works.
    m_folder.writeFile(QStringLiteral("sound/") + QFileInfo(m_dialog->FilePath()).fileName(), "older take");
    Click(*m_dialog, "1098");
    EXPECT_EQ(m_dialog->result(), kStayedOpen);
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("录音文件保存失败")});
    EXPECT_EQ(ReadFileBytes(m_dialog->FilePath()), "older take");
    EXPECT_EQ(Buttons(), QStringLiteral("0011"));
    ASSERT_TRUE(QFile::remove(m_dialog->FilePath()));
    Click(*m_dialog, "1098");
    EXPECT_EQ(m_dialog->result(), 1003);
    EXPECT_EQ(SoundFiles().size(), 1);
    EXPECT_NEAR(FrequencyByZeroCrossings(CheckedSamples(m_dialog->FilePath())), 440.0, 20.0);
}

// The input ends (停止(&S) stops the source, which deletes its device)
// while a readyRead of the source's period timer may still be queued: the
// window is kept busy until both that timer and the stop's are overdue, so
// they come in one turn of the event loop, the source's first. Again and
// again; every take still ends whole, and the ended device is never read.
TEST_F(VoiceRecorder, StoppingWithSamplesQueuedNeverReadsTheEndedInput) {
    ASSERT_TRUE(Daemon().Start()) << DaemonLog();
    for (int take = 0; take < 3; ++take) {
        SCOPED_TRACE(take);
        CdlgRecSound dialog;
        Click(dialog, "3");
        ASSERT_TRUE(WaitForSeconds(dialog, 1));
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, &dialog, [&] { Click(dialog, "5"); });
        stop.start(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1300 + 100 * take));
        ASSERT_TRUE(WaitUntil([&] { return Child<QAbstractButton>(dialog, "1098")->isEnabled(); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join(u'|').toStdString();
        const auto* kept = dialog.findChild<QTemporaryFile*>();
        ASSERT_TRUE(kept);
        EXPECT_GE(kept->size(), kWavHeaderBytes + 11025);
    }
}

// A device of samples the test hands over, as many as it is told.
class ScriptedSamples : public QIODevice {
public:
    ScriptedSamples() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    void Feed(qint64 bytes) {
        m_pending += bytes;
        emit readyRead();
    }
    qint64 bytesAvailable() const override { return m_pending + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, m_pending);
        std::memset(data, 0x80, static_cast<size_t>(n));
        m_pending -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_pending = 0;
};

// An input that ends the way Qt's PulseAudio source ends when the server
// goes away: its period timer has just queued a readyRead, then the loss
// reaches it, it closes (or at once deletes) its device, and only then says
// that it stopped with an error. The recorder hears of both by queued calls,
// the readyRead first.
class EndingInput : public VoiceInput {
public:
    enum class End { DeviceDeleted, DeviceClosedThenDeletedLater };
    QIODevice* Start() override {
        m_device = new ScriptedSamples;
        m_state = QAudio::ActiveState;
        return m_device;
    }
    void Stop() override {
        delete m_device;
        m_device = nullptr;
        m_state = QAudio::StoppedState;
    }
    QAudio::State state() const override { return m_state; }
    QAudio::Error error() const override { return m_error; }
    QString name() const override { return QStringLiteral("scripted"); }

    void Feed(qint64 bytes) { m_device->Feed(bytes); }
    void ServerGone(End end) {
        m_device->Feed(1000);
        if (end == End::DeviceDeleted)
            delete m_device;
        else {
            m_device->close();
            m_device->deleteLater();
        }
        m_device = nullptr;
        m_error = QAudio::FatalError;
        m_state = QAudio::StoppedState;
        emit stateChanged();
    }

private:
    ScriptedSamples* m_device = nullptr;
    QAudio::State m_state = QAudio::StoppedState;
    QAudio::Error m_error = QAudio::NoError;
};

// The order that took the program down: a readyRead queued, the device gone,
// the stop with its error queued behind it. Whether the device is deleted
// at once or only closed, it is never read again, and the take ends with
// the message that there is no device.
TEST_F(VoiceRecorder, InputEndingWithSamplesQueuedIsNeverReadAgain) {
    for (const auto end : {EndingInput::End::DeviceDeleted, EndingInput::End::DeviceClosedThenDeletedLater}) {
        SCOPED_TRACE(static_cast<int>(end));
        m_boxes.clear();
        EndingInput* input = nullptr;
        m_dialog->SetVoiceInputOpener([&input] {
            auto opened = std::make_unique<EndingInput>();
            input = opened.get();
            return opened;
        });
        Click(*m_dialog, "3");
        ASSERT_TRUE(input);
        input->Feed(11025);
        ASSERT_TRUE(WaitForSeconds(*m_dialog, 1));

        input->ServerGone(end);
        EXPECT_TRUE(WaitUntil([&] { return !m_boxes.texts().isEmpty(); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("没有可用的录音设备")});
        EXPECT_EQ(Buttons(), QStringLiteral("1000")) << "录制(&R) usable again";
        EXPECT_FALSE(m_timer.active);
        EXPECT_TRUE(SoundFiles().isEmpty());
    }
}

TEST_F(VoiceRecorder, WithoutDaemonSaysNoDeviceAndWritesNothing) {
    if (RanInProcessOfItsOwn())
        return;
    // Clients pointed at a socket where no daemon has ever been.
    ASSERT_FALSE(Daemon().running());
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m_boxes.clear();
        Click(*m_dialog, "3");
        EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("没有可用的录音设备")});
        EXPECT_EQ(Buttons(), QStringLiteral("1000")) << "录制(&R) stays usable";
        EXPECT_FALSE(m_timer.active);
        EXPECT_TRUE(SoundFiles().isEmpty());
    }
    Click(*m_dialog, "1098");
    EXPECT_EQ(m_dialog->result(), kStayedOpen);
}

// The server going away in the middle of a take, again and again, each time
// in a process of its own (Qt Multimedia never finds a server again once it
// lost it). The first round ends it plainly. The others end it from a
// queued call while the input's period timer is overdue, and keep the
// window busy there until the source has heard of the loss: the source's
// timer then queues a readyRead behind the loss, so the input device is
// deleted before that readyRead is handled. Each round waits a little
// longer. The recorder never reads a device that has ended, and says that
// there is none.
TEST_F(VoiceRecorder, DaemonEndingInTheTakeSaysNoDevice) {
    constexpr int kRounds = 6;
    if (RanInProcessOfItsOwn(kRounds))
        return;
    ASSERT_TRUE(Daemon().Start()) << DaemonLog();
    Click(*m_dialog, "3");
    ASSERT_TRUE(WaitForSeconds(*m_dialog, 1));

    const int round = TestRound();
    if (round == 0) {
        Daemon().Stop();
    } else {
        QMetaObject::invokeMethod(
            qApp,
            [round] {
                Daemon().Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(TimeBoundMs(200 + 50 * round)));
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 20 * round));
    }
    EXPECT_TRUE(
        WaitUntil([&] { return !m_boxes.texts().isEmpty(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("没有可用的录音设备")});
    EXPECT_EQ(Buttons(), QStringLiteral("1000")) << "录制(&R) usable again";
    EXPECT_FALSE(m_timer.active);
    EXPECT_TRUE(SoundFiles().isEmpty());
    Daemon().Stop();
}

} // namespace
