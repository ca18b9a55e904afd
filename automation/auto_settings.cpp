/*
 * Loads the ten automatic settings of an account ini file's SysSetting section, each a flag and a
 * text, through ClearSysSettings and then AddSysSetting, so a setting's place in the shared list
 * is its index; the receive interval and the fifth content are also returned when their flags are
 * on.
 */
#include "automation/auto_settings.h"

#include "core/helpers.h"
#include "platform/ini.h"

#include <algorithm>

namespace {
const QString kSysSettingSection = QStringLiteral("SysSetting");

int Flag(const QString& ini, const QString& key) {
    return ini::ReadInt(ini, kSysSettingSection, key, 0);
}
} // namespace

AutoSettingsLoad ReadAutoSettings(const QString& accountIni) {
    AutoSettingsLoad load;
    ClearSysSettings();
    // Indexes 0 to 6 are AutoN with ContentN, N being one more than the index; 7 is TranspondName;
    // 8 and 9 are the two DIY counts.
    for (int i = 0; i < 10; ++i) {
        int flag = 0;
        QString text;
        if (i <= 6) {
            flag = Flag(accountIni, QStringLiteral("Auto%1").arg(i + 1));
            text = ini::ReadString(accountIni, kSysSettingSection, QStringLiteral("Content%1").arg(i + 1),
                                   QString(), 2048);
        } else if (i == 7) {
            flag = ini::ReadString(accountIni, kSysSettingSection, QStringLiteral("TranspondName"), QString(),
                                   100) == QLatin1String("1")
                       ? 1
                       : 0;
        } else {
            const bool batch = i == 8;
            flag = Flag(accountIni, batch ? QStringLiteral("DIYSmsCount") : QStringLiteral("DIYPerMsgCount"));
            if (flag != 0)
                text = ini::ReadString(accountIni, kSysSettingSection,
                                       batch ? QStringLiteral("SmsCount") : QStringLiteral("PerMsgCount"),
                                       QString(), 100);
        }
        if (i == 0 && flag != 0) {
            // Content that is not a number, or is negative, counts as 0 seconds and the clamp
            // lifts it to kMinReceiveIntervalMs; " 30 " gives 30000 ms when that is within the
            // bounds; the long long keeps seconds * 1000 from overflowing before the clamp.
            const long long seconds = std::max(0, text.trimmed().toInt());
            load.receiveIntervalMs =
                int(std::clamp<long long>(seconds * 1000, kMinReceiveIntervalMs, kMaxReceiveIntervalMs));
        }
        if (i == 4 && flag != 0)
            load.auto5Content = text;
        AddSysSetting(flag, text);
    }
    return load;
}
