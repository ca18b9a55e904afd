/*
 * Reads the [SMPre] settings and builds the numbering text of each part of a split message, plus
 * the length it reserves. Custom chooses between the fixed "[part/count]" form and the three
 * custom texts.
 */
#include "sms/sms_numbering.h"

#include "platform/ini.h"

namespace {
bool Custom(const SmsNumbering& n) {
    return n.inUse == QLatin1String("1");
}
} // namespace

SmsNumbering ReadSmsNumbering(const QString& iniPath) {
    const QString section = QStringLiteral("SMPre");
    SmsNumbering n;
    n.inUse = ini::ReadString(iniPath, section, QStringLiteral("inUse"), QString(), 10);
    n.pre1 = ini::ReadString(iniPath, section, QStringLiteral("pre1"), QString(), 10);
    n.pre2 = ini::ReadString(iniPath, section, QStringLiteral("pre2"), QString(), 10);
    n.pre3 = ini::ReadString(iniPath, section, QStringLiteral("pre3"), QString(), 10);
    // A missing bHasB key reads as 0, so a custom numbering then leaves the count out.
    n.bHasB = ini::ReadInt(iniPath, section, QStringLiteral("bHasB"), 0);
    return n;
}

QString FormatSmsNumbering(const SmsNumbering& n, int part, int count) {
    if (!Custom(n))
        return QStringLiteral("[%1/%2]").arg(part).arg(count);
    // Example: pre1 "(", pre2 "/", pre3 ")", part 2 of 3 gives "(2/3)" with bHasB, else "(2/)".
    return n.pre1 + QString::number(part) + n.pre2 + (n.bHasB ? QString::number(count) : QString()) + n.pre3;
}

int SmsNumberingReservedLength(const SmsNumbering& n) {
    if (!Custom(n))
        return 5;
    // One character each for the part number and the count, as the default 5 counts "[1/2]".
    return int(n.pre1.size() + n.pre2.size() + n.pre3.size()) + 1 + (n.bHasB ? 1 : 0);
}
