#include "automation/minute_guard.h"

#include "core/log.h"
#include "platform/ini.h"

namespace {
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");
const QString kStoreSection = QStringLiteral("MinuteTimer");

// The wall-clock minute of `t` as a zone-free value, so minutes are counted
// on the clock face: the skipped hour is walked through like any other.
QDateTime WallMinute(const QDateTime& t) {
    const QTime time = t.time();
    return QDateTime(t.date(), QTime(time.hour(), time.minute()), Qt::UTC);
}

qint64 UtcMinute(const QDateTime& t) {
    return t.toSecsSinceEpoch() / 60;
}

// `text` as a zone-free minute; invalid unless it is one "yyyy-MM-dd HH:mm".
// Date and time are read apart, so a minute the local clock skips is read too.
QDateTime ParseWallMinute(const QString& text) {
    if (text.size() != 16 || text.at(10) != QLatin1Char(' '))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm"));
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime wall(date, time, Qt::UTC);
    return wall.toString(kMinuteFormat) == text ? wall : QDateTime();
}

// The longest walk over the clock face a real gap of kMaxCatchUpMinutes can
// give (a daylight-saving shift is at most two hours).
constexpr qint64 kMaxWallMinutes = MinuteGuard::kMaxCatchUpMinutes + 120;
} // namespace

void MinuteGuard::Arm(const QDateTime& now) {
    m_store = {};
    m_handled.clear();
    m_kept.clear();
    m_keepFailed = false;
    ArmAfter(now, QString());
}

void MinuteGuard::Arm(const QDateTime& now, const MinuteStore& store) {
    if (store.path.isEmpty()) {
        Arm(now);
        return;
    }
    if (store.path != m_store.path || store.key != m_store.key) {
        m_handled.clear();
        m_kept.clear();
        m_keepFailed = false;
    }
    m_store = store;
    QString handled = m_handled;
    const QString kept = ini::ReadString(store.path, kStoreSection, store.key).trimmed();
    if (ParseWallMinute(kept).isValid()) {
        if (kept > m_kept)
            m_kept = kept;
        if (kept > handled)
            handled = kept;
    } else if (!kept.isEmpty()) {
        LogWriteString(g_logRun,
                       QStringLiteral("ERROR,minute timer: %1=%2 in [%3] of %4 is no minute; it is ignored")
                           .arg(store.key, kept, kStoreSection, store.path));
    }
    ArmAfter(now, handled);
}

void MinuteGuard::ArmAfter(const QDateTime& now, const QString& handled) {
    m_armed = true;
    m_lastWall = WallMinute(now).addSecs(-60);
    m_last = m_lastWall.toString(kMinuteFormat);
    m_lastUtcMinute = UtcMinute(now) - 1;
    if (handled <= m_last)
        return;
    // Handled already: by this guard before it was disarmed, or by an earlier
    // run in this same minute, or the clock has been set back since.
    m_lastWall = ParseWallMinute(handled);
    m_last = handled;
    if (handled > WallMinute(now).toString(kMinuteFormat))
        LogWriteString(
            g_logRun,
            QStringLiteral("INFO,minute timer %1: %2 was handled before; no minute up to it is handled again")
                .arg(m_store.key, handled));
}

void MinuteGuard::Done(const QString& minute) {
    if (m_store.path.isEmpty() || !ParseWallMinute(minute).isValid() || minute <= m_kept)
        return;
    if (ini::WriteString(m_store.path, kStoreSection, m_store.key, minute)) {
        m_kept = minute;
        m_keepFailed = false;
        return;
    }
    // The minute stays handled in this run all the same; only a restart
    // within it would handle it again.
    if (!m_keepFailed)
        LogWriteString(g_logRun,
                       QStringLiteral("ERROR,minute timer %1: %2 could not be written to %3; after a restart "
                                      "within this minute it could be handled again")
                           .arg(m_store.key, minute, m_store.path));
    m_keepFailed = true;
}

std::vector<QString> MinuteGuard::Tick(const QDateTime& now) {
    std::vector<QString> minutes;
    if (!m_armed || !now.isValid())
        return minutes;
    const QDateTime wall = WallMinute(now);
    const QString current = wall.toString(kMinuteFormat);
    const qint64 utc = UtcMinute(now);
    if (current <= m_last) {
        // Time went back on the clock face; real time still runs.
        m_lastUtcMinute = utc;
        return minutes;
    }
    const qint64 gap = utc - m_lastUtcMinute;
    QDateTime from = m_lastWall.addSecs(60);
    const qint64 walk = from.secsTo(wall) / 60 + 1;
    if (gap > kMaxCatchUpMinutes || walk > kMaxWallMinutes) {
        LogWriteString(g_logRun,
                       QStringLiteral("INFO,minute timer: %1 minutes passed after %2; only %3 is handled")
                           .arg(gap)
                           .arg(m_last, current));
        minutes.push_back(current);
    } else {
        for (; from <= wall; from = from.addSecs(60))
            minutes.push_back(from.toString(kMinuteFormat));
    }
    m_last = current;
    m_lastWall = wall;
    m_lastUtcMinute = utc;
    // Kept in the store only when the caller says its work is on record.
    m_handled = m_last;
    return minutes;
}
