#pragma once
// The nested event loops the program runs on its GUI thread (a modal
// dialog's exec(), a message box, a wait that keeps the window painting),
// innermost last. A window may be deleted only once every loop started from
// inside it has returned and the code that started it has unwound: the quit
// ends these loops one at a time from the inside out and goes on with the
// next one only after the previous one has returned.
#include <functional>

class QDialog;

// Marks a nested loop for its lifetime; made right before the loop runs, on
// the GUI thread. `dialog` is the dialog whose exec() runs the loop, null for
// a plain loop that ends by itself.
class ModalLoopScope {
public:
    explicit ModalLoopScope(QDialog* dialog);
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

// True while some marked loop runs; `dialog` (when given) gets the dialog of
// the innermost one, null for a plain loop or a dialog already deleted.
bool InnermostModalLoop(QDialog** dialog = nullptr);
// True when `dialog` runs one of the marked loops.
bool RunsModalLoop(const QDialog* dialog);

// `handler` runs from the event loop (queued) each time a marked loop has
// returned, once the code that ran it has gone back to the loop below. An
// empty handler stops that.
void SetModalLoopEndedHandler(std::function<void()> handler);
