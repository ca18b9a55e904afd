/*
 * Writes the four date messages' settings to the [DateMSG] section of an ini file and reads one
 * field's name and in-use flag from fieldDisplay. Each message index is tied to a fixed date field
 * name by DateMsgField.
 */
#include "automation/date_msg_settings.h"

#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"

#include <vector>

namespace {

const QString kSettingsSection = QStringLiteral("DateMSG");

QString Key(const char* name, int index) {
    // Keys are one-based, so Key("Name", 0) is "Name1", the same key date_messages.cpp reads as n
    // = 1.
    return QLatin1String(name) + QString::number(index + 1);
}

} // namespace

QString DateMsgField(int index) {
    static const char* const fields[kDateMsgCount] = {"birthDay", "specialDay", "dateDef1", "dateDef2"};
    // An index outside 0..kDateMsgCount-1 gives an empty name.
    return index >= 0 && index < kDateMsgCount ? QLatin1String(fields[index]) : QString();
}

int SaveDateMsgSettings(const QString& iniPath, const DateMsgValues& values) {
    // An enabled message without a text must not reach the file at all: the
    // next start would send it with whatever content was stored before.
    for (int i = 0; i < kDateMsgCount; ++i) {
        // The result is the one-based number of the first enabled message with a blank text, for
        // example 3 for index 2. Nothing is written in that case.
        if (values[i].autoSend && values[i].content.trimmed().isEmpty())
            return i + 1;
    }
    std::vector<ini::KeyValue> keys;
    keys.reserve(kDateMsgCount * 5);
    for (int i = 0; i < kDateMsgCount; ++i) {
        const DateMsgGroupValues& v = values[i];
        // The stored name is always the fixed field for the index, whatever the values hold.
        keys.push_back({Key("Name", i), DateMsgField(i)});
        keys.push_back({Key("AutoSend", i), v.autoSend ? QStringLiteral("1") : QStringLiteral("0")});
        keys.push_back({Key("PreDays", i), v.preDays});
        keys.push_back({Key("SendTime", i), v.sendTime});
        keys.push_back({Key("Content", i), v.content.trimmed()});
    }
    return ini::WriteStrings(iniPath, kSettingsSection, keys) ? 0 : kDateMsgWriteFailed;
}

bool ReadDateFieldState(int fieldID, DateFieldState& state, sqlite3* db) {
    state = DateFieldState();
    SqlStatement st(db, "SELECT name,inUse FROM fieldDisplay WHERE  fieldID=? ");
    st.bind(1, fieldID);
    // With no row the state stays at its reset value and the call still returns true. Only a
    // statement error is logged and returns false.
    const int rc = st.ok() ? st.step() : SQLITE_ERROR;
    if (rc == SQLITE_ROW) {
        state.name = st.qtext(0);
        state.inUse = st.int64(1) != 0;
        return true;
    }
    if (rc == SQLITE_DONE)
        return true;
    LogWrite(g_logRun, "日期短信查询字段时出错了");
    return false;
}
