#pragma once
// An X server of its own (Xvfb) for an end-to-end run, driven with xdotool as
// a user would drive the program: keys, typed text, mouse clicks.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":n", or empty when Xvfb did not start.
    QString display() const { return m_display; }
    // True when Xvfb and xdotool are both installed.
    static bool Available();

    // xdotool on this display; its output.
    QString xdotool(const QStringList& arguments) const;
    // The visible window whose title holds `name`; empty when none.
    QString windowNamed(const QString& name) const;
    // Activates and focuses the named window (when given), then sends `key`.
    void key(const QString& key, const QString& window = QString()) const;
    // Types ASCII text into the focused window.
    void type(const QString& text) const;
    // Loads the widget probe (tests/support/probe) into a program started
    // with `environment` on this display, so that it can be asked where it
    // shows a control.
    void exposeProbe(QProcessEnvironment& environment) const;
    // Where the program shows what `query` names (the probe's words, e.g.
    // {"menubar", "文件"}), in screen coordinates; none when it shows none.
    std::optional<QRect> locate(const QStringList& query) const;
    // The probe's answer to `query` as it stands (e.g. {"shown", "total"}:
    // a label's text); empty when the program did not answer.
    QString ask(const QStringList& query) const;
    // The program's visible widgets as class:name, for a failure message.
    QString visibleWidgets() const;
    // Clicks the middle of what `query` names once the program shows it;
    // false when it never does within `within`.
    bool clickOn(const QStringList& query, int button = 1,
                 std::chrono::milliseconds within = std::chrono::milliseconds(5000)) const;
    // Waits until the window whose title holds `title` is active and one of
    // its controls has the keyboard, so that typed keys reach it; false when
    // that never happens within TimeBoundMs(`within`).
    bool waitForKeyboard(const QString& title,
                         std::chrono::milliseconds within = std::chrono::milliseconds(5000)) const;
    // Clicks at a point of the screen.
    void clickAt(const QPoint& point, int button = 1) const;
    // Sends `key` until `done` holds (a key reaches a window only once it has
    // the keyboard, which can take a moment on a loaded machine).
    bool pressUntil(const QString& key, const QString& window, const std::function<bool()>& done) const;

private:
    bool Start(const QString& xvfb);
    bool Accepts() const;
    void Stop();

    QProcess m_process;
    QString m_display;
    QString m_probeSocket;
};
