#pragma once
// Changes the service account's password: first at the messaging service,
// then in the account record and in Register. The service is asked on a
// worker: the dialog shows that it waits, and its cancel abandons the call.
#include "gui/widgets/service_call_job.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CDlgModiSerPWD;
}

class CDlgModiSerPWD : public QDialog {
    Q_OBJECT
public:
    explicit CDlgModiSerPWD(QWidget* parent = nullptr);
    ~CDlgModiSerPWD() override;

    // The OK button: checks the boxes and starts the call; the password is
    // stored once the service has answered.
    void OnOK();
    // A call to the service is under way.
    bool Busy() const { return m_call.Running(); }

public slots:
    // Esc, the close box, Cancel and "quit" end with 1002, abandoning a call
    // under way.
    void reject() override;

private:
    void SetWaiting(bool waiting);
    void OnServiceAnswered(int result, const QString& newPassword);

    std::unique_ptr<Ui::CDlgModiSerPWD> m_ui;
    ServiceCallJob m_call;
};
