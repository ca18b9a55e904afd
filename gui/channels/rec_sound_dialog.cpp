#include "gui/channels/rec_sound_dialog.h"

#include "channels/wav_writer.h"
#include "core/log.h"
#include "core/paths.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_rec_sound_dialog.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMediaDevices>
#include <QPushButton>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

class QtTakeTimer : public TakeTimer {
public:
    QtTakeTimer() { m_timer.setSingleShot(true); }
    void Start(int milliseconds, std::function<void()> onTimeout) override {
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
        m_timer.start(milliseconds);
    }
    void Cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

QAudioFormat RecordingFormat() {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(kVoiceRecordingFormat.sampleRate));
    format.setChannelCount(kVoiceRecordingFormat.channels);
    format.setSampleFormat(QAudioFormat::UInt8);
    return format;
}

// The default input through Qt's audio source.
class QtVoiceInput : public VoiceInput {
public:
    explicit QtVoiceInput(const QAudioDevice& device)
        : m_device(device), m_source(device, RecordingFormat()) {
        connect(&m_source, &QAudioSource::stateChanged, this, &VoiceInput::stateChanged);
    }
    QIODevice* Start() override { return m_source.start(); }
    void Stop() override { m_source.stop(); }
    QAudio::State state() const override { return m_source.state(); }
    QAudio::Error error() const override { return m_source.error(); }
    QString name() const override { return m_device.description(); }

private:
    QAudioDevice m_device;
    QAudioSource m_source;
};

std::unique_ptr<VoiceInput> OpenDefaultVoiceInput() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (QMediaDevices::audioInputs().isEmpty() || device.isNull())
        return nullptr;
    return std::make_unique<QtVoiceInput>(device);
}

} // namespace

CdlgRecSound::CdlgRecSound(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CdlgRecSound>()), m_timer(std::make_unique<QtTakeTimer>()),
      m_openInput(OpenDefaultVoiceInput) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->record, &QPushButton::clicked, this, &CdlgRecSound::OnRecord);
    connect(m_ui->stop, &QPushButton::clicked, this, &CdlgRecSound::OnStop);
    connect(m_ui->play, &QPushButton::clicked, this, &CdlgRecSound::OnPlay);
    connect(m_ui->finish, &QPushButton::clicked, this, &CdlgRecSound::OnFinish);

    const QString folder = AppPath(QStringLiteral("sound"));
    if (!CreateDirectoryTree(folder))
        LogWrite(g_logRun, "ERROR,CdlgRecSound,cannot create " + LogEscape(folder));
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    m_ui->folderLabel->setText(tr("文件路径:  %s/sound/").replace(QLatin1String("%s"), GetAppDirectory()));
    m_ui->nameLabel->setText(tr("文  件  名: %s.wav").replace(QLatin1String("%s"), name));
    m_path = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    SetButtons(true, false, false);
}

CdlgRecSound::~CdlgRecSound() {
    DiscardTake();
}

QString CdlgRecSound::FilePath() const {
    return m_path;
}

void CdlgRecSound::SetTakeTimer(std::unique_ptr<TakeTimer> timer) {
    m_timer = std::move(timer);
}

void CdlgRecSound::SetVoiceInputOpener(VoiceInputOpener open) {
    m_openInput = std::move(open);
}

void CdlgRecSound::SetButtons(bool record, bool stop, bool playAndFinish) {
    m_ui->record->setEnabled(record);
    m_ui->stop->setEnabled(stop);
    m_ui->play->setEnabled(playAndFinish);
    m_ui->finish->setEnabled(playAndFinish);
}

void CdlgRecSound::OnRecord() {
    SetButtons(false, true, false);
    DiscardTake();

    std::unique_ptr<VoiceInput> input = m_openInput();
    if (!input) {
        FailTake(tr("没有可用的录音设备"));
        return;
    }

    // The take goes to a temporary file beside its final name, so "完成(&O)"
    // is one rename on the same file system. Where the system allows, the
    // file has no name until then, and a crash leaves nothing behind.
    const QString folder = AppPath(QStringLiteral("sound"));
    CreateDirectoryTree(folder);
    m_take = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.take-XXXXXX.wav"), this);
    m_writer = std::make_unique<WavWriter>(*m_take, kVoiceRecordingFormat,
                                           WavDataBytes(kVoiceRecordingFormat, kVoiceTakeMilliseconds));
    if (!m_take->open() || !m_writer->Begin()) {
        LogWrite(g_logRun, "ERROR,CdlgRecSound,cannot write in " + LogEscape(folder) + "," +
                               LogEscape(m_take->errorString()));
        FailTake(tr("录音文件保存失败"));
        return;
    }

    m_source = std::move(input);
    m_input = m_source->Start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        LogWrite(g_logRun, "ERROR,CdlgRecSound,the input " + LogEscape(m_source->name()) +
                               " cannot record, error " + std::to_string(m_source->error()));
        FailTake(tr("没有可用的录音设备"));
        return;
    }
    // Queued: a failure ends the take and deletes the source, which must not
    // happen inside the source's own signal.
    connect(m_source.get(), &VoiceInput::stateChanged, this, &CdlgRecSound::OnSourceStateChanged,
            Qt::QueuedConnection);
    connect(m_input, &QIODevice::readyRead, this, &CdlgRecSound::OnSamples, Qt::QueuedConnection);
    // A device that ends is read no more, whichever of its end, the source's
    // state change and a queued readyRead comes first.
    connect(m_input, &QIODevice::aboutToClose, this, [this] { m_input = nullptr; });
    m_timer->Start(kVoiceTakeMilliseconds, [this] { OnStop(); });
}

void CdlgRecSound::OnSamples() {
    // The device may have ended since the readyRead that brought us here.
    if (!m_input || !m_input->isOpen() || !m_writer || !m_source || m_source->state() == QAudio::StoppedState)
        return;
    const QByteArray samples = m_input->readAll();
    if (!m_writer->Append(samples.constData(), samples.size())) {
        LogWrite(g_logRun, "ERROR,CdlgRecSound,cannot write " + LogEscape(m_take->fileName()) + "," +
                               LogEscape(m_take->errorString()));
        FailTake(tr("录音文件保存失败"));
        return;
    }
    // A timer that fires late cannot make the file longer than the take's time.
    if (m_writer->Full())
        OnStop();
}

void CdlgRecSound::OnSourceStateChanged() {
    if (!m_source || m_source->state() != QAudio::StoppedState)
        return;
    const QAudio::Error error = m_source->error();
    if (error == QAudio::NoError || error == QAudio::UnderrunError)
        return;
    // The device went away or the sound server ended in the middle of a take.
    LogWrite(g_logRun, "ERROR,CdlgRecSound,the input stopped with error " + std::to_string(error));
    FailTake(tr("没有可用的录音设备"));
}

void CdlgRecSound::OnStop() {
    if (!m_source)
        return;
    m_timer->Cancel();
    OnSamples();
    if (!m_source)
        return; // the last samples could not be written
    m_source->disconnect(this);
    m_source->Stop();
    m_source.reset();
    m_input = nullptr;
    if (!m_writer->Finish() || !m_take->flush()) {
        LogWrite(g_logRun, "ERROR,CdlgRecSound,cannot write " + LogEscape(m_take->fileName()) + "," +
                               LogEscape(m_take->errorString()));
        FailTake(tr("录音文件保存失败"));
        return;
    }
    SetButtons(false, false, true);
}

void CdlgRecSound::OnPlay() {
    if (!m_take || m_source)
        return;
    if (!m_player)
        m_player = new QSoundEffect(this);
    m_player->stop();
    m_player->setSource(QUrl());
    m_player->setSource(QUrl::fromLocalFile(m_take->fileName()));
    m_player->play();
}

void CdlgRecSound::OnFinish() {
    if (!m_take || m_source)
        return;
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    // Never in place of another file of that name: the take stays, and
    // "完成(&O)" can be tried again once that file is gone.
    if (QFileInfo::exists(m_path)) {
        LogWrite(g_logRun, "ERROR,CdlgRecSound,cannot save " + LogEscape(m_path) + ",the file exists");
        ShowMessageBox(tr("录音文件保存失败"), mb::Ok | mb::IconWarning);
        return;
    }
    // On disk before it gets its name: a crash right after the rename must
    // not leave a named file with a header and no samples.
    if (!m_take->flush() || ::fsync(m_take->handle()) != 0 || !m_take->rename(m_path)) {
        // A failed rename closes the temporary file, and the take with it.
        LogWrite(g_logRun, "ERROR,CdlgRecSound,cannot save " + LogEscape(m_path) + "," +
                               LogEscape(m_take->errorString()));
        FailTake(tr("录音文件保存失败"));
        return;
    }
    m_take->setAutoRemove(false);
    m_writer.reset();
    m_take.reset();
    done(1003);
}

void CdlgRecSound::DiscardTake() {
    m_timer->Cancel();
    if (m_source) {
        m_source->disconnect(this);
        m_source->Stop();
        m_source.reset();
    }
    m_input = nullptr;
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    m_writer.reset();
    m_take.reset();
}

void CdlgRecSound::FailTake(const QString& message) {
    DiscardTake();
    SetButtons(true, false, false);
    ShowMessageBox(message, mb::Ok | mb::IconWarning);
}

void CdlgRecSound::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing; Esc still closes (and drops the take).
    if (SwallowEnter(event))
        return;
    QDialog::keyPressEvent(event);
}
