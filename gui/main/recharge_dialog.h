#pragma once
// Tops up the service account with a prepaid card (number and password).
// The service is asked on a worker: the dialog shows that it waits, and its
// cancel abandons the call.
#include "gui/widgets/service_call_job.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CDlgRecharge;
}

class CDlgRecharge : public QDialog {
    Q_OBJECT
public:
    explicit CDlgRecharge(QWidget* parent = nullptr);
    ~CDlgRecharge() override;

    // The OK button: checks the card's lengths and starts the call; once
    // the service has accepted the recharge the dialog ends with 1003.
    void OnOK();
    // A call to the service is under way.
    bool Busy() const { return m_call.Running(); }

public slots:
    // "取消", Esc, the close box and "quit" end with 1002, abandoning a call
    // under way.
    void reject() override;

private:
    void SetWaiting(bool waiting);

    std::unique_ptr<Ui::CDlgRecharge> m_ui;
    ServiceCallJob m_call;
};
