#pragma once
// "录制声音": records one take from the default input (11,025 Hz, unsigned
// 8-bit, mono) into "sound/<YYYYmmddHHMMSS>.wav" under the program folder.
// The take is written to a temporary file beside its final name while it is
// recorded; "完成(&O)" renames it into place and ends with 1003. Closing the
// dialog any other way leaves no file behind.
#include <QAudio>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class CdlgRecSound;
}

class QIODevice;
class QSoundEffect;
class QTemporaryFile;
class WavWriter;

// Ends a take after its time. The dialog's own is a QTimer; tests put theirs
// in place to see the time asked for and to end the take at will.
class TakeTimer {
public:
    virtual ~TakeTimer() = default;
    virtual void Start(int milliseconds, std::function<void()> onTimeout) = 0;
    virtual void Cancel() = 0;
};

// The input a take is read from. The dialog's own is Qt's audio source on the
// default input; tests put theirs in place to choose the order in which the
// input's device, its readyRead and the input's end come.
class VoiceInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts reading: the device the samples come from (the input's own,
    // which it may close and delete by itself when it ends), null when the
    // input cannot start.
    virtual QIODevice* Start() = 0;
    virtual void Stop() = 0;
    virtual QAudio::State state() const = 0;
    virtual QAudio::Error error() const = 0;
    // For the run log.
    virtual QString name() const = 0;
signals:
    void stateChanged();
};

// Opens the input of a new take; null when there is no input device.
using VoiceInputOpener = std::function<std::unique_ptr<VoiceInput>()>;

class CdlgRecSound : public QDialog {
    Q_OBJECT
public:
    explicit CdlgRecSound(QWidget* parent = nullptr);
    ~CdlgRecSound() override;

    // After 1003: the written .wav file.
    QString FilePath() const;

    void SetTakeTimer(std::unique_ptr<TakeTimer> timer);
    void SetVoiceInputOpener(VoiceInputOpener open);

    // "录制(&R)": starts a new take; without an input device, or when the
    // device refuses to start, says so and stays ready to try again.
    void OnRecord();
    // "停止(&S)", and the end of the take's time.
    void OnStop();
    // "播放(&P)": plays the take.
    void OnPlay();
    // "完成(&O)": keeps the take under its name and ends with 1003.
    void OnFinish();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnSamples();
    void OnSourceStateChanged();
    // Ends the take in progress; the source, the writer and the file go.
    void DiscardTake();
    // A take that cannot go on: the message, and "录制(&R)" usable again.
    void FailTake(const QString& message);
    void SetButtons(bool record, bool stop, bool playAndFinish);

    std::unique_ptr<Ui::CdlgRecSound> m_ui;
    QString m_path;
    std::unique_ptr<TakeTimer> m_timer;
    VoiceInputOpener m_openInput;
    std::unique_ptr<QTemporaryFile> m_take;
    std::unique_ptr<WavWriter> m_writer;
    // Declared after the file it writes to, so it is stopped first.
    std::unique_ptr<VoiceInput> m_source;
    // The source's device. The source closes and deletes it by itself when
    // the sound server goes away, possibly after a readyRead was queued.
    QPointer<QIODevice> m_input;
    QSoundEffect* m_player = nullptr;
};
