#include "gui/shell/status_line.h"

namespace {
// Set and read on the GUI thread only.
StatusLine* g_statusLine = nullptr;
} // namespace

void SetStatusLine(StatusLine* line) {
    g_statusLine = line;
}

void ClearStatusLine(StatusLine* line) {
    if (g_statusLine == line)
        g_statusLine = nullptr;
}

void g_hStatusBar(int part, const QString& text) {
    if (g_statusLine)
        g_statusLine->SetStatusText(part, text);
}
