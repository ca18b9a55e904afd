#include "gui/channels/composer_window.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "gui/shell/app_control.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"
#include "sms/sms_submission.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <utility>

ComposerWindow::ComposerWindow(QWidget* parent, int cancelResult, bool enterDoesNothing)
    : QDialog(parent), m_cancelResult(cancelResult), m_enterDoesNothing(enterDoesNothing) {}

ComposerWindow::~ComposerWindow() {
    m_balanceWorker.join(kBalanceJoinMs);
}

QString ComposerWindow::BannerText() {
    QStringList banner;
    for (const QString& part : {g_strAppTitle, g_strHotLine, g_strNationwidePhone})
        if (!part.isEmpty())
            banner << part;
    return banner.join(QLatin1Char(' '));
}

void ComposerWindow::UnsetDefaultButtons() {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void ComposerWindow::SetBusyControls(const QList<QWidget*>& hidden, const QList<QWidget*>& locked) {
    m_hiddenWhileBusy = hidden;
    m_lockedWhileBusy = locked;
}

void ComposerWindow::SetBusy(bool busy) {
    m_busy = busy;
    // A quit of the program waits for this window while it finishes.
    setProperty(kFinishingWorkProperty, busy);
    for (QWidget* widget : m_hiddenWhileBusy)
        widget->setVisible(!busy);
    for (QWidget* widget : m_lockedWhileBusy)
        widget->setEnabled(!busy);
    OnBusyChanged(busy);
}

bool ComposerWindow::TakeCloseAfterSend() {
    return std::exchange(m_closeAfterSend, false);
}

void ComposerWindow::OnBalance() {
    const AccountFields account = g_pAccount.get();
    m_balanceWorker.start(
        [account] { ShowAccountBalance(account[kAccountSerial], account[kAccountPassword]); });
}

bool ComposerWindow::ConfirmClose() {
    return ConfirmCloseIfEdited(ContentText(), ListedRows());
}

void ComposerWindow::reject() {
    // Work in flight ends by itself: closing now would lose the outcome of
    // the batch on the wire.
    if (m_busy) {
        if (QuitRequested() && !m_quitting) {
            // Stopped after that batch; the numbers not yet submitted are
            // recorded as failed, to be resent, and the window then ends.
            m_quitting = true;
            StopAfterWorkInFlight();
            // A service that does not answer does not hold the quit up.
            QTimer::singleShot(kQuitGraceMs, this, [this] {
                if (m_busy)
                    AbandonForQuit();
            });
        } else if (!QuitRequested() && !m_closeAfterSend) {
            // The user closes it: the send stops after the batch on the
            // wire, the rest goes to the failed records, and the window
            // closes once the outcome is told.
            m_closeAfterSend = true;
            StopAfterWorkInFlight();
            ShowMessageBox(StopAfterBatchText(), mb::Ok | mb::IconInformation);
        }
        return;
    }
    // A quit of the program asks nothing: nobody may be there to answer.
    if (!QuitRequested() && !ConfirmClose())
        return;
    done(m_cancelResult);
}

void ComposerWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void ComposerWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    if (m_enterDoesNothing && SwallowEnter(event))
        return;
    QDialog::keyPressEvent(event);
}
