// The records stage: the service account, then the sent and received records
// with their numbers (from the common number table or the month's own) and
// the names of known contacts.
#include "converter/number_store.h"
#include "converter/old_db_converter.h"
#include "converter/old_db_internal.h"

#include "core/sql.h"
#include "updater/companion_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

using namespace olddb;

namespace {

// False when the source lists its tables and none is a monthly number table
// ("tSMSListsChild" and digits, in any case): the records need no first pass
// to find which of them are used.
bool MonthlyTablesMayExist(OdbcReader& source) {
    std::vector<std::string> tables;
    if (!source.tableNames(tables))
        return true;
    constexpr std::string_view kPrefix = "tsmslistschild";
    for (const std::string& table : tables) {
        if (table.size() <= kPrefix.size() ||
            !std::isdigit(static_cast<unsigned char>(table[kPrefix.size()])))
            continue;
        std::string head = table.substr(0, kPrefix.size());
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (head == kPrefix)
            return true;
    }
    return false;
}

// The name of a record's monthly number table: for a sent record (not a
// received one, not class 6) with a date, else "".
std::string MonthlyNumberTable(const std::string& kind, const std::string& type,
                               const std::string& sendTime) {
    const auto smsType = ToInt(type);
    if (IntOr(kind, 0) == 6 || !smsType || (*smsType != 0 && *smsType != 1))
        return std::string();
    int year = 0, month = 0;
    if (std::sscanf(sendTime.c_str(), "%d-%d", &year, &month) != 2)
        return std::string();
    return "tSMSListsChild" + std::to_string(year) + std::to_string(month);
}

} // namespace

// What the steps of the records stage share: the contacts' names, the
// numbers of the sent records and the statements that write the records.
struct OldDatabaseConverter::RecordStage {
    explicit RecordStage(sqlite3* db)
        : insertReceived(db, "INSERT INTO receivedMSGRecord(alreadyRead,sendNum,msgContent,sendTime,"
                             "receiveID,name) VALUES(?,?,?,?,?,?)"),
          insertSent(db, "INSERT INTO sendInfo(content,submitTime,timingTime,count,isDraft,isFail,sendID,"
                         "sendType) VALUES(?,?,?,?,?,?,?,?)"),
          insertNumber(db, "INSERT INTO sendNums(sendID,numOrMailAddr,name) VALUES(?,?,?)"),
          insertMms(db, "INSERT INTO attachmentContent(soundFileFullPath,pictureFullPath,txtContent,"
                        "sendID,sendIDChildID) VALUES('','',?,?,'1')") {}

    // Number -> name; the first non-empty name of a number wins.
    std::unordered_map<int64_t, std::string> names;
    NumberStore numbers;
    // The monthly number tables the records use, by name: their number in
    // the store, none for a missing table (remembered as missing).
    std::map<std::string, std::optional<int>> monthly;
    int64_t sendOffset = 0;
    SqlStatement insertReceived, insertSent, insertNumber, insertMms;
    std::vector<ChildRow> found;
};

// One record of the source as the records stage reads it.
struct OldDatabaseConverter::OldRecord {
    std::string id, kind, content, sendTime, fixedTime, type, success, count, read, phone;
};

bool OldDatabaseConverter::ConvertSendRecords() {
    std::string count;
    if (!m_source.scalar(kCountRecords, count))
        return false;
    if (m_callbacks.setRange)
        m_callbacks.setRange(static_cast<int>(IntOr(count, 0)));
    if (!convertAccount())
        return false;
    RecordStage stage(m_db);
    if (!gatherContactNames(stage.names))
        return false;
    if (!loadRecordNumbers(stage))
        return false;
    stage.sendOffset = targetMax("SELECT MAX(sendID) FROM sendInfo");
    return convertRecords(stage);
}

// The service account, unless this database already has one.
bool OldDatabaseConverter::convertAccount() {
    std::string serial, password, sign;
    bool first = true;
    if (!m_source.query(kAccount, [&](const OdbcRow& row) {
            if (first) {
                serial = row.value("RegSerial");
                password = row.value("passwd");
                sign = row.value("sSign");
                first = false;
            }
            return false;
        }))
        return false;
    if (Trimmed(serial).empty())
        return true;
    SqlStatement existing(m_db, "SELECT COUNT(*) FROM Register WHERE SerNum IS NOT NULL AND SerNum<>''");
    if (existing.step() != SQLITE_ROW) {
        targetFailed(QString::fromUtf8(sqlite3_errmsg(m_db)), "读取注册账号信息出错！");
        return false;
    }
    if (existing.int64(0) == 0) {
        SqlStatement insert(m_db, "INSERT INTO Register (SerNum,PassWd,Sign) VALUES(?,?,?)");
        insert.bind(1, serial).bind(2, password).bind(3, sign);
        return write(insert, "插入注册账号信息出错！");
    }
    companion::LogWriteW(QStringLiteral("old account %1 not converted: this database has one")
                             .arg(companion::LogEscapeW(QString::fromUtf8(serial))));
    return true;
}

// The contacts' names by number. The contacts stage gathered them when it
// read every contact; otherwise one more pass, which must read them all: a
// record is never converted without the name its contact has.
bool OldDatabaseConverter::gatherContactNames(std::unordered_map<int64_t, std::string>& names) {
    names.swap(m_contactNames);
    const bool whole = m_contactNamesWhole;
    m_contactNamesWhole = false;
    if (whole)
        return true;
    names.clear();
    return m_source.query(kAllContacts, [&](const OdbcRow& row) {
        if (abortRequested())
            return false;
        NoteContactName(names, row.value("ContactMobil1"), row.value("ContactName"));
        return true;
    });
}

// The numbers of the sent records: the common table, else the month's own.
// Which monthly tables are needed is found in a first, light pass over the
// records, so that no source query runs while another is open.
bool OldDatabaseConverter::loadRecordNumbers(RecordStage& stage) {
    NumberStore& numbers = stage.numbers;
    if (!numbers.open())
        return NumberStoreFailed(numbers);
    bool readable = false;
    if (!numbers.load(m_source, "tSMSListsChild", 0, readable))
        return NumberStoreFailed(numbers);
    if (!readable)
        return false;

    bool storeFailed = false;
    if (MonthlyTablesMayExist(m_source) && !m_source.query(kRecordMonths, [&](const OdbcRow& row) {
            if (abortRequested())
                return false;
            const std::string table = MonthlyNumberTable(row.at(1), row.at(2), row.at(3));
            if (table.empty() || stage.monthly.count(table))
                return true;
            if (numbers.has(0, row.at(0)))
                return true;
            if (!numbers.error().isEmpty()) {
                storeFailed = true;
                return false;
            }
            stage.monthly.emplace(table, std::nullopt);
            return true;
        }))
        return false;
    if (storeFailed)
        return NumberStoreFailed(numbers);
    if (m_aborted)
        return false;
    int tableNo = 0;
    for (auto& [table, slot] : stage.monthly) {
        if (abortRequested())
            return false;
        if (!numbers.load(m_source, table, ++tableNo, readable))
            return NumberStoreFailed(numbers);
        if (readable)
            slot = tableNo;
    }
    return true;
}

// The records in the source's order, straight from the source.
bool OldDatabaseConverter::convertRecords(RecordStage& stage) {
    bool stopped = false;
    const bool read = m_source.query(kRecords, [&](const OdbcRow& row) {
        if (abortRequested() ||
            !convertRecord(stage, {row.value("SMSId"), row.value("Class"), row.value("SMSContent"),
                                   row.value("Sendtime"), row.value("FixedTime"), row.value("SMSType"),
                                   row.value("ISsuccess"), row.value("SMSCount"), row.value("Read"),
                                   row.value("MobilePhone")})) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (!stage.numbers.error().isEmpty())
        return NumberStoreFailed(stage.numbers);
    return read && !stopped;
}

// One record; false ends the stage (a refused write or a failed number store).
bool OldDatabaseConverter::convertRecord(RecordStage& stage, const OldRecord& r) {
    static const char kRecordError[] = "插入发送或者接收记录出错！";
    int64_t sendType = IntOr(r.kind, 0);
    if (sendType == 6)
        return true;
    if (sendType == 0)
        sendType = 1;
    else if (sendType == 4)
        sendType = 5;
    else if (sendType == 5)
        sendType = 4;
    std::string name;
    if (const auto number = ToInt(r.phone)) {
        const auto known = stage.names.find(*number);
        if (known != stage.names.end())
            name = known->second;
    }
    const auto smsType = ToInt(r.type);
    if (!smsType || (*smsType != 0 && *smsType != 1)) {
        SqlStatement& insertReceived = stage.insertReceived;
        insertReceived.reset();
        insertReceived.bind(1, OldFlagIsSet(r.read) ? 1 : 0)
            .bind(2, r.phone)
            .bind(3, r.content)
            .bind(4, r.sendTime)
            .bind(5, m_nextReceivedId++)
            .bind(6, name);
        if (!write(insertReceived, kRecordError))
            return false;
        step();
        return true;
    }
    const auto oldId = ToInt(r.id);
    const int64_t sendId = oldId ? *oldId + stage.sendOffset : 0;
    SqlStatement& insertSent = stage.insertSent;
    insertSent.reset();
    insertSent.bind(1, r.content)
        .bind(2, r.sendTime)
        .bind(3, r.fixedTime)
        .bind(4, IntOr(r.count, 0))
        .bind(5, int64_t(1) - *smsType)
        .bind(6, OldFlagIsSet(r.success) ? 0 : 1);
    BindId(insertSent, 7, r.id, stage.sendOffset);
    insertSent.bind(8, sendType);
    if (!write(insertSent, kRecordError))
        return false;

    std::vector<ChildRow>& found = stage.found;
    if (!stage.numbers.find(0, r.id, found))
        return false;
    if (found.empty()) {
        const std::string table = MonthlyNumberTable(r.kind, r.type, r.sendTime);
        const auto month = table.empty() ? stage.monthly.end() : stage.monthly.find(table);
        if (month != stage.monthly.end() && month->second && !stage.numbers.find(*month->second, r.id, found))
            return false;
    }
    for (const ChildRow& child : found) {
        stage.insertNumber.reset();
        stage.insertNumber.bind(1, sendId).bind(2, child.phone).bind(3, child.contactName);
        if (!write(stage.insertNumber, "插入发送记录对应的号码列表记录出错！"))
            return false;
    }
    if (sendType == 4) {
        stage.insertMms.reset();
        stage.insertMms.bind(1, r.content).bind(2, sendId);
        if (!write(stage.insertMms, "插入彩信记录出错！"))
            return false;
    }
    step();
    return true;
}
