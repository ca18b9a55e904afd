#pragma once
// The main window's status line as the other windows see it: a window that
// works in the background says so there without knowing the main window.
#include <QString>

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Sets part `part` (0-2) as plain text; other parts are ignored.
    virtual void SetStatusText(int part, const QString& text) = 0;
};

// The main window hands itself out while it is up, and takes itself back
// (null) when it goes; taking back a line that is not the current one does
// nothing.
void SetStatusLine(StatusLine* line);
void ClearStatusLine(StatusLine* line);

// Sets the text of part `part` (0-2) of the status line, as plain text.
// Nothing happens while no main window is up. GUI thread only.
void g_hStatusBar(int part, const QString& text);
