#pragma once
// Times of task occurrences. The wizard's SMS reminder times and the window
// reminders' minute both come from here, so the two agree across a
// daylight-saving change.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The moment `leadMinutes` real minutes before the occurrence `fullTime`
// ("%Y-%m-%d %H:%M", local time in `zone`); invalid when the text cannot be read.
QDateTime OccurrenceLessLead(const QString& fullTime, int leadMinutes,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());
