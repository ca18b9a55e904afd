#pragma once
// "语音群发": a voice message, a picked or recorded .wav or a text the
// service reads out (one or the other), sent to a list of mobile and
// fixed-line numbers now, at a chosen minute, or kept as a draft.
//
// The window only gathers and shows: the number policy lives in
// channels/voice_numbers, the records and the call in sms/voice_followup.
#include "contacts/address_list.h"
#include "gui/channels/channel_composer.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ComposerIntake;
class ContactSelection;
class VIRTUAL_LIST;
class VoiceComposerRows;
class VoiceFollowUp;
struct VoiceFollowUpResult;

namespace Ui {
class CDlgSendSound;
}

// The longest text read out, in characters.
inline constexpr int kVoiceTextMax = 300;

// The voice list's context menu (the ids its commands have always had).
enum class VoiceListCommand {
    RemoveSelected = 10001,
    SaveContact = 10002,
};

class CDlgSendSound : public ChannelComposer, public PickedContactsReceiver {
    Q_OBJECT
public:
    explicit CDlgSendSound(QWidget* parent = nullptr);
    ~CDlgSendSound() override;

    // ---- set by the opener before the dialog runs ----
    // The recipients: the ticked contacts of the caller's list; the
    // selection stays the caller's and must outlive the dialog.
    void SetRecipientSource(const ContactSelection* selection);
    // Recipients as triples: number, name, extra.
    void SetNumberTriples(const QStringList& triples);
    void SetSubject(const QString& subject);
    // A stored record whose sound or text is shown; with `editExisting` a
    // send or draft rewrites it in place, keeping its sendID.
    void SetStoredRecord(int sendId, bool editExisting);

    // Runs the recorder; the path of the take, empty when none was kept.
    // Tests replace it.
    using SoundRecorder = std::function<QString(QWidget* parent)>;
    static SoundRecorder s_recordSound;

    // ---- handlers (public so tests drive them as a click would) ----
    void OnInitDialog();
    // The deferred loading of the recipients, once the window is shown.
    void OnTimer1();
    // Triples number, name, extra, taken from the last to the first.
    void OnAddNumbers(const QStringList& triples);
    // n < 0: the list's own count.
    void UpdateNumberCount(int n = -1);
    void OnAddNumber();
    void OnAddRecipient();
    // VoiceListCommand: 10001 removes the selected rows, 10002 saves the one selected row's
    // number as a new contact.
    void OnListMenuCommand(int id) override;
    void OnPickSound();
    void OnRecord();
    // Takes `path` as the sound to send (a picked or recorded file).
    void UseSoundFile(const QString& path);
    void OnClearAttachment();
    void OnTextChanged();
    void OnTextFocusOut();
    void OnTextFocusIn();
    void OnSoundBoxFocusIn();
    // True when a problem was shown.
    bool CheckBeforeSend();
    void OnSendNow();
    void OnTimingSend();
    void OnSaveDraft();
    void OnReportPage();
    void OnStatement();
    // Starts the send at `sendTime` (empty: now); false when nothing started.
    bool SendSound(const QString& sendTime);

    // PickedContactsReceiver: the picker's ticked contacts.
    void ReceivePickedContacts(const std::vector<PickedContact>& contacts) override;

    // ---- state, for the openers and tests ----
    bool IntakeRunning() const;
    VIRTUAL_LIST& NumberList() { return *m_list; }
    int SendId() const { return m_sendId; }

signals:
    // A send ended (any outcome).
    void sendFinished(bool sent);

public slots:
    // Every end of the window: a running intake stops with it.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString ContentText() const override;
    void AddListMenuEntries(QMenu& menu, int hitRow) override;
    void OnBusyChanged(bool busy) override;
    void AbandonForQuit() override;

private:
    void StartIntake();
    void OnIntakeStepped();
    void UpdateControls();
    void UpdateTextLabel();
    void SaveCallerNumber();
    void LoadStoredAttachment();
    void OnSendFinished(const VoiceFollowUpResult& result);
    void FocusLater(QWidget* target);

    std::unique_ptr<Ui::CDlgSendSound> m_ui;
    std::unique_ptr<VIRTUAL_LIST> m_list;
    std::unique_ptr<VoiceComposerRows> m_rows;
    std::unique_ptr<ComposerIntake> m_intake;
    bool m_initialized = false;

    // Opener's input.
    const ContactSelection* m_selection = nullptr;
    QStringList m_triples;
    QString m_subject;
    int m_sendId = -1;
    bool m_editExisting = false;

    // Work in progress.
    int m_intakeFrom = 0; // the first row the running intake added
    std::unique_ptr<VoiceFollowUp> m_send;
};
