/*
 * Keeps one process-wide list of marked nested loops, innermost last. Each entry pairs the loop's
 * dialog with the scope that marked it; the dialog is held by a guarded pointer, so one deleted
 * meanwhile reads as null. A scope's constructor appends its entry and its destructor removes it,
 * then queues the loop-ended handler on the application object.
 */
#include "platform/modal_loops.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <vector>

namespace {
struct MarkedLoop {
    QPointer<QDialog> dialog;
    const ModalLoopScope* scope;
};
std::vector<MarkedLoop>& MarkedLoops() {
    static std::vector<MarkedLoop> loops;
    return loops;
}
std::function<void()>& LoopEndedHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

ModalLoopScope::ModalLoopScope(QDialog* dialog) {
    MarkedLoops().push_back({dialog, this});
}

ModalLoopScope::~ModalLoopScope() {
    auto& loops = MarkedLoops();
    // Scopes nest, so a scope's own entry is normally the last one; the search runs from the back
    // and removes only that scope's entry.
    for (auto it = loops.end(); it != loops.begin();) {
        --it;
        if (it->scope == this) {
            loops.erase(it);
            break;
        }
    }
    // Queued: the handler runs only after the caller of this loop has gone
    // back to the loop below, never from inside the caller's frames.
    if (LoopEndedHandler() && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // The handler is read when the queued call runs, so one emptied in between is not
                // called; it is copied first, so a handler that replaces itself keeps running.
                if (const std::function<void()> handler = LoopEndedHandler())
                    handler();
            },
            Qt::QueuedConnection);
}

bool InnermostModalLoop(QDialog** dialog) {
    const auto& loops = MarkedLoops();
    if (dialog)
        *dialog = loops.empty() ? nullptr : loops.back().dialog.data();
    return !loops.empty();
}

bool RunsModalLoop(const QDialog* dialog) {
    if (!dialog)
        return false;
    for (const MarkedLoop& loop : MarkedLoops())
        if (loop.dialog == dialog)
            return true;
    return false;
}

void SetModalLoopEndedHandler(std::function<void()> handler) {
    LoopEndedHandler() = std::move(handler);
}
