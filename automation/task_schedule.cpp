/*
 * Reads an occurrence's minute as wall-clock time in the given zone, then steps back the lead in
 * real seconds.
 */
#include "automation/task_schedule.h"

QDateTime OccurrenceLessLead(const QString& fullTime, int leadMinutes, const QTimeZone& zone) {
    QDateTime occurrence = QDateTime::fromString(fullTime.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!occurrence.isValid())
        return {};
    occurrence.setTimeZone(zone);
    return occurrence.addSecs(-qint64(leadMinutes) * 60);
}
