#include "gui/shell/app_control.h"

#include "core/convert.h"
#include "core/log.h"
#include "core/program_files.h"
#include "platform/modal_loops.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <atomic>

namespace {
std::atomic<bool> g_quit{false};
std::atomic<bool> g_restart{false};
InstanceCommandHandler g_commandHandler;

QWidget* FrontWindow() {
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return w;
    return nullptr;
}

// Through the dialog's own reject(), so it runs its cancel handling (the
// network settings put the file's proxy back, the speed test stops its
// worker) and ends with its own cancel result. A dialog whose reject()
// leaves it open still ends, with the plain rejected result.
// Returns false when the dialog stays open to finish its work.
bool EndDialogAsCancelled(QDialog* dialog) {
    QPointer<QDialog> alive(dialog);
    dialog->reject();
    if (!alive || !alive->isVisible())
        return true;
    if (alive->property(kFinishingWorkProperty).toBool()) {
        // The quit goes on when it has ended; the windows below it wait.
        QObject::connect(
            alive.data(), &QDialog::finished, qApp, [] { RequestQuit(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return false;
    }
    alive->done(QDialog::Rejected);
    return true;
}

// One step of the quit. A nested loop (a modal dialog's exec(), a message
// box) is ended from the inside out, one at a time: the next step runs only
// once that loop has returned and the code that ran it has gone back to the
// loop below (SetModalLoopEndedHandler). Ending the next one at once would
// let an owner below (the main window deleting its views) delete a window
// whose loop and caller are still on the stack, with the dialogs they hold.
// Dialogs that run no loop hold no caller: they end at once.
void ContinueQuit() {
    if (!g_quit)
        return;
    // What runs no loop first, the modal one on top before the others.
    QList<QPointer<QDialog>> loose;
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        loose << modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w))
            loose << dialog;
    for (const QPointer<QDialog>& dialog : std::as_const(loose)) {
        if (!dialog || !dialog->isVisible() || RunsModalLoop(dialog))
            continue;
        if (!EndDialogAsCancelled(dialog))
            return;
    }
    // Then the innermost loop; a loop of its own (a dialog already ended, a
    // wait that ends by itself) is left to return.
    QDialog* innermost = nullptr;
    if (InnermostModalLoop(&innermost) && innermost && innermost->isVisible())
        EndDialogAsCancelled(innermost);
}
} // namespace

void RequestQuit() {
    g_quit = true;
    SetModalLoopEndedHandler(&ContinueQuit);
    ContinueQuit();
}

bool QuitRequested() {
    return g_quit;
}

void RequestRestart() {
    g_restart = true;
}

bool RestartRequested() {
    return g_restart;
}

void ClearQuitRequest() {
    g_quit = false;
    SetModalLoopEndedHandler({});
}

QWidget* BringProgramToFront() {
    QWidget* w = FrontWindow();
    if (!w)
        return nullptr;
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    QApplication::alert(w);
    return w;
}

void SetInstanceCommandHandler(InstanceCommandHandler handler) {
    g_commandHandler = std::move(handler);
}

void HandleInstanceMessage(const QByteArray& message) {
    if (message == kInstanceShow) {
        const QWidget* w = BringProgramToFront();
        LogWrite(g_logRun, "INFO,show requested through the program's inbox,window=" +
                               (w ? LogEscape(w->objectName()) : std::string("none")));
    } else if (message == kInstanceQuit) {
        LogWrite(g_logRun, "INFO,quit requested through the program's inbox");
        RequestQuit();
    } else if (g_commandHandler) {
        g_commandHandler(message);
    } else {
        LogWrite(g_logRun, "INFO,command ignored (no handler yet): " +
                               LogEscape(AnsiToUtf8(message.left(200).toStdString())));
    }
}
