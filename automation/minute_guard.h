#pragma once
// The guard of the timers that act on "this minute" (date messages, task
// reminders): every local minute is handled at most once in a run, and a
// late tick or the hour daylight-saving time skips is caught up. A guard
// armed with a store keeps its last handled minute in a settings file once
// the caller has put that minute's work on record (Done), so a restart
// within the minute neither loses it nor handles a minute whose work is
// done a second time.
#include <QDateTime>
#include <QString>

#include <vector>

// Where a guard keeps its last handled minute: `key` in the [MinuteTimer]
// section of the settings file `path`. No store when `path` is empty.
struct MinuteStore {
    QString path;
    QString key;
};

class MinuteGuard {
public:
    // A longer real gap than this (a suspend) handles only the current minute.
    static constexpr qint64 kMaxCatchUpMinutes = 10;

    // The first tick handles from the minute of `now` on.
    void Arm(const QDateTime& now);
    // Likewise, but never a minute at or before the one handled last: the
    // one kept in `store` (an earlier run) or, for the same store, the one
    // this guard returned before it was disarmed.
    void Arm(const QDateTime& now, const MinuteStore& store);
    // Keeps `minute`, returned by a tick, in the store as handled: called
    // once its work is on record. A kill before that leaves the minute to be
    // handled again by a restart within it, so that work must be harmless
    // twice. A minute not later than the kept one changes nothing; when the
    // file cannot be written the run log says so (once until it can).
    void Done(const QString& minute);
    void Disarm() { m_armed = false; }
    bool armed() const { return m_armed; }

    // The local minutes ("yyyy-MM-dd HH:mm", in `now`'s zone) to handle at
    // `now`, in order: each one after the last handled up to now's. A minute
    // not later than the last handled one (the clock set back, the repeated
    // hour) is never handled again in this run. Nothing while not armed.
    std::vector<QString> Tick(const QDateTime& now);

    // The last minute handled, or the one before the armed minute, or the
    // kept one when that is later.
    const QString& lastHandled() const { return m_last; }

private:
    void ArmAfter(const QDateTime& now, const QString& handled);

    bool m_armed = false;
    MinuteStore m_store;
    QString m_handled;         // the last minute a tick returned, for re-arming
    QString m_kept;            // the last minute written to m_store by Done
    bool m_keepFailed = false; // the last write to m_store failed (logged once)
    QString m_last;
    QDateTime m_lastWall;       // m_last as a zone-free clock-face value
    qint64 m_lastUtcMinute = 0; // real minutes since the epoch
};
