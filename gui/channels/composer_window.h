#pragma once
// What every composer window (SMS, personalised SMS, MMS, fax, voice and
// e-mail) does the same way:
//
// - busy while work runs that must not be dropped (a send with a batch on
//   the wire): the window carries kFinishingWorkProperty, the controls it
//   named are hidden or locked, and OnBusyChanged lets it set its own;
// - the closing rule: Cancel, Esc and the close box all go to reject().
//   While busy they do not cut the work off: the user's close says that the
//   send stops after the batch on the wire (StopAfterWorkInFlight) and the
//   composer closes once the outcome is told (CloseAfterSend); a quit of the
//   program stops it the same way without a box and, should the work still
//   run after kQuitGraceMs, gives up on it (AbandonForQuit) so that a silent
//   service never holds the quit up. When idle, a close asks ConfirmClose
//   (not during a quit) and ends with the window's cancel result;
// - the balance query, on a worker of the window's own.
//
// A composer derives from it (the fax, voice and e-mail composers through
// ChannelComposer), calls UnsetDefaultButtons after building its form, and
// overrides the hooks its work needs.
#include "platform/worker_thread.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class QWidget;

class ComposerWindow : public QDialog {
    Q_OBJECT
public:
    // `cancelResult`: what an idle close ends the window with. With
    // `enterDoesNothing` the window swallows Enter (no button is pressed by
    // it, and it does not travel further).
    ComposerWindow(QWidget* parent, int cancelResult, bool enterDoesNothing);
    // A balance query still out is waited for at most kBalanceJoinMs.
    ~ComposerWindow() override;

    // Work that must not be dropped is running (a composer adds its own
    // reasons, such as recipients still coming in).
    virtual bool IsBusy() const { return m_busy; }
    // The program is quitting while the work runs: its end should close the
    // window without boxes.
    bool Quitting() const { return m_quitting; }

    // The banner's text: display name, hot line and nationwide number,
    // separated by blanks (empty parts left out).
    static QString BannerText();

    // "余额查询": the account's balance, asked on the window's worker; the
    // answer is a box. A second click while one is out does nothing.
    void OnBalance();

    // How long closing waits for a balance query still out. The query holds
    // copies of the account only and hands its box to the GUI thread, so one
    // that outlasts the wait is left to end by itself (the program's end
    // does not run destructors under it: AnyWorkerLeftRunning).
    static constexpr int kBalanceJoinMs = 5000;

public slots:
    // Cancel, Esc and the close box.
    void reject() override;

protected:
    // Enter presses no button of the window's (its form's defaults are
    // taken off).
    void UnsetDefaultButtons();
    // Controls hidden, and controls disabled, while busy.
    void SetBusyControls(const QList<QWidget*>& hidden, const QList<QWidget*>& locked);
    // Marks the window busy (or idle).
    void SetBusy(bool busy);
    // The work itself: true from SetBusy(true) to SetBusy(false).
    bool InFlight() const { return m_busy; }
    // The user closed the window while it was busy: once the work's outcome
    // is told, the composer closes (unless what it holds is nowhere else).
    bool CloseAfterSend() const { return m_closeAfterSend; }
    // The same, forgotten: the outcome has been told.
    bool TakeCloseAfterSend();

    // Called after the busy state changed (controls of the composer's own).
    virtual void OnBusyChanged(bool busy) { Q_UNUSED(busy); }
    // A quit, or the user's close, arrived while busy: stop after the work
    // in flight.
    virtual void StopAfterWorkInFlight() {}
    // The quit has waited kQuitGraceMs and the window is still busy: give up
    // on the work in flight so that the window ends.
    virtual void AbandonForQuit() {}
    // Asked before an idle close by the user: false keeps the window open.
    // Default: ConfirmCloseIfEdited over ContentText and ListedRows.
    virtual bool ConfirmClose();
    // What a close would throw away besides the list (the text, the subject).
    virtual QString ContentText() const { return QString(); }
    // The rows of the recipient list.
    virtual int ListedRows() const { return 0; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const int m_cancelResult;
    const bool m_enterDoesNothing;
    QList<QWidget*> m_hiddenWhileBusy;
    QList<QWidget*> m_lockedWhileBusy;
    bool m_busy = false;
    bool m_quitting = false;
    bool m_closeAfterSend = false;
    WorkerThread m_balanceWorker;
};
