#pragma once
// "群发邮件": a subject, a body (plain text or HTML), at most one attachment
// and a reply address, sent to a list of addresses in batches of 50 now, at
// a chosen minute, or kept as a draft. The shape is the channel composers'
// (ChannelComposer); the send runs on a worker the dialog owns, with a
// progress bar, and the dialog stays open after it.
//
// The window only gathers and shows: the checks, the batches, the records
// and the SMTP submission live in channels/mail_sending.h.
#include "channels/composer_rows.h"
#include "contacts/address_list.h"
#include "gui/channels/channel_composer.h"

#include <QString>
#include <QStringList>

#include <memory>

class MailTransferAbort;
class WindowJob;
struct MailSendRequest;
struct MailSendResult;

namespace Ui {
class CDlgSendEmail;
}

class CDlgSendEmail : public ChannelComposer, public PickedContactsReceiver {
    Q_OBJECT
public:
    explicit CDlgSendEmail(QWidget* parent = nullptr);
    ~CDlgSendEmail() override;

    // ---- set by the opener before the dialog runs ----
    // Recipients as triples: address, name, extra.
    void SetNumberTriples(const QStringList& triples);
    // Recipients without names.
    void SetAddresses(const QStringList& addresses);
    void SetSubject(const QString& subject);
    // A stored record whose attachment and body are shown; with
    // `editExisting` the first save of this window is written over it and
    // keeps its sendID.
    void SetStoredRecord(int sendId, bool editExisting);
    // The SMTP time-outs of a send (10 s to connect, 120 s in all).
    void SetTransferTimeouts(long connectMs, long totalMs);

    // ---- handlers (public so tests drive them as a click would) ----
    void OnInitDialog();
    void OnAddAddresses();
    void OnChooseContacts();
    // Appends valid lines with their names (looked up by address when
    // `names` is empty); invalid lines are left out with one message.
    // Returns the rows added.
    int AddAddressLines(const QStringList& lines, const QStringList& names = {});
    void OnAttachment();
    void OnClearAttachment();
    // True when the input may be sent or saved (else the message was shown).
    bool Validate();
    // Starts a send at `sendTime` (empty: now); false when nothing started.
    bool SendMail(const QString& sendTime);
    void OnSendNow();
    void OnTimingSend();
    void OnSaveDraft();
    void OnReportPage();
    // 10001: remove the selected rows; 10002: remove repeated addresses.
    void OnListMenuCommand(int id) override;
    void UpdateCounts();

    void ReceivePickedContacts(const std::vector<PickedContact>& contacts) override;

    // ---- state, for the openers and tests ----
    const TextComposerRows& Rows() const { return m_rows; }
    int RowCount() const;
    QString RowAddress(int row) const;
    QString RowName(int row) const;
    int Charge() const { return m_charge; }

signals:
    // A send ended: true when every batch was sent.
    void sendFinished(bool allSent);

public slots:
    void accept() override; // Enter does nothing
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    QString ContentText() const override;
    void AddListMenuEntries(QMenu& menu, int hitRow) override;
    void OnBusyChanged(bool busy) override;
    void StopAfterWorkInFlight() override;
    void AbandonForQuit() override;

private:
    void OnSendFinished(const MailSendResult& result);
    void SaveReplyAddress();
    MailSendRequest BuildRequest(const QString& sendTime) const;

    std::unique_ptr<Ui::CDlgSendEmail> m_ui;
    TextComposerRows m_rows;
    std::unique_ptr<WindowJob> m_job;
    // Gives up on the message in transfer (a quit that waited long enough).
    std::shared_ptr<MailTransferAbort> m_abortTransfer;
    bool m_initialized = false;
    QStringList m_triples;
    QString m_openerSubject;
    int m_sendId = -1;
    bool m_editExisting = false;
    int m_charge = 0;
    long m_connectMs = 10000;
    long m_totalMs = 120000;
};
