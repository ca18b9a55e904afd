#pragma once
// "录制声音": records one take from the default input (11,025 Hz, unsigned
// 8-bit, mono) into "sound/<YYYYmmddHHMMSS>.wav" under the program folder.
// The take is written to a temporary file beside its final name while it is
// recorded; "完成(&O)" renames it into place and ends with 1003. Closing the
// dialog any other way leaves no file behind.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class CdlgRecSound;
}

class QAudioSource;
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

class CdlgRecSound : public QDialog {
    Q_OBJECT
public:
    explicit CdlgRecSound(QWidget* parent = nullptr);
    ~CdlgRecSound() override;

    // After 1003: the written .wav file.
    QString FilePath() const;

    void SetTakeTimer(std::unique_ptr<TakeTimer> timer);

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
    std::unique_ptr<QTemporaryFile> m_take;
    std::unique_ptr<WavWriter> m_writer;
    // Declared after the file it writes to, so it is stopped first.
    std::unique_ptr<QAudioSource> m_source;
    // The source's device. The source closes and deletes it by itself when
    // the sound server goes away, possibly after a readyRead was queued.
    QPointer<QIODevice> m_input;
    QSoundEffect* m_player = nullptr;
};
