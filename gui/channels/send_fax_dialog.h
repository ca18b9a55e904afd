#pragma once
// "群发传真": fax numbers in a list, one Word document (.doc), sent now, at a
// chosen minute, or kept as a draft. The shape is the channel composers'
// (ChannelComposer); the numbers, the records and the call live in
// channels/fax_send.
#include "channels/composer_rows.h"
#include "channels/fax_send.h"
#include "contacts/address_list.h"
#include "gui/channels/channel_composer.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class CDlgSendFax;
}

class CDlgSendFax : public ChannelComposer, public PickedContactsReceiver {
    Q_OBJECT
public:
    explicit CDlgSendFax(QWidget* parent = nullptr);
    ~CDlgSendFax() override;

    // ---- set by the opener before the dialog runs ----
    // Recipients as triples: number, name, extra.
    void SetNumberTriples(const QStringList& triples);
    // The document shown in the file box.
    void SetFilePath(const QString& path);
    // A stored fax record; with `editExisting` sends and drafts overwrite it
    // and keep its sendID, else they make a record of their own.
    void SetStoredRecord(qint64 sendId, bool editExisting);

    // ---- handlers (public so tests drive them as a click would) ----
    void OnInitDialog();
    void OnAddNumbers();
    void OnChooseNumbers();
    void OnBrowse();
    void OnSendNow();
    void OnTimingSend();
    void OnSaveDraft();
    void OnReportPage();
    // Starts the send at `sendTime` ("" = now); false when nothing started.
    bool SendFax(const QString& sendTime);
    // Takes a path as if chosen in the open-file box; false (after the
    // message) for anything but a .doc file.
    bool TakeDocument(const QString& path);

    // PickedContactsReceiver: the picker's ticked contacts (fax mode).
    void ReceivePickedContacts(const std::vector<PickedContact>& contacts) override;

    // ---- state, for the openers and tests ----
    const TextComposerRows& Rows() const { return m_rows; }
    QString FilePath() const;
    qint64 SendId() const { return m_job.sendId; }

signals:
    // A send ended and its outcome was recorded.
    void sendFinished(const FaxSendResult& result);

protected:
    QString ContentText() const override;
    void showEvent(QShowEvent* event) override;

private:
    void OnSendDone(const FaxSendAnswer& answer);
    FaxJob CurrentJob(const QString& sendTime) const;

    std::unique_ptr<Ui::CDlgSendFax> m_ui;
    TextComposerRows m_rows;
    bool m_initialized = false;
    QStringList m_triples;
    QString m_openerPath;
    FaxJob m_job; // the record of this window: the opener's, then the one written
};
