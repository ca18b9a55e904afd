#include "automation/task_tips.h"

#include "automation/task_schedule.h"
#include "core/helpers.h"

#include <QDateTime>
#include <QStringList>

namespace {
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");
}

void LoadTaskTips(std::vector<TASK_TIP>& tips) {
    tips.clear();
}

QString DueTaskTipIds(const std::vector<TASK_TIP>& tips, const QDateTime& now) {
    const QString minute = now.toString(kMinuteFormat);
    QStringList ids;
    for (const TASK_TIP& tip : tips) {
        const QDateTime due = OccurrenceLessLead(tip.fullTime, LeadingNumber(tip.preMinutes), now.timeZone());
        if (due.isValid() && due.toString(kMinuteFormat) == minute)
            ids << QString::number(tip.taskID);
    }
    return ids.join(QLatin1Char(','));
}
