#pragma once
// One task of the task wizard and the task list: a work reminder or a timed
// (periodic) SMS, with its schedule.
#include <QString>

#include <cstdint>
#include <vector>

struct TASK_SETTING {
    std::uint8_t taskType = 1; // 0 timed (periodic) SMS, 1 send message, 2 work reminder
    QString name;
    QString description;
    std::vector<QString> occurrenceTimes; // "%Y-%m-%d %H:%M", in the order built
    QString wndPreMinute;                 // minutes before an occurrence; empty: no window reminder
    QString smsPreMinute;                 // minutes before an occurrence; empty: no SMS reminder
    QString smsTipNums;                   // SMS reminder numbers, joined by ","
    QString smsContent;                   // the text of a timed SMS
    std::int32_t isSingle = 1;            // 1 one occurrence, 0 periodic
    std::int32_t periodType = -1;         // 0 day, 1 week, 2 month, 3 year
    QString periodValue1;
    QString periodValue2;
    std::uint8_t readOnly = 0; // an existing task opened for viewing: nothing is written
    std::int32_t taskID = -1;
};
