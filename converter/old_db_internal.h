#pragma once
// Shared by the converter's files; not for callers: the queries sent to the
// old database and the readers of its values (numbers in any spelling, ids
// as keys).
#include "core/sql.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace olddb {

inline constexpr const char kCountPhrases[] = "SELECT COUNT(*) FROM SMTemplateCont";
inline constexpr const char kPhraseGroups[] = "SELECT * FROM SMTemplateGrp";
inline constexpr const char kPhrases[] = "SELECT * FROM SMTemplateCont";
inline constexpr const char kCountRelations[] = "SELECT COUNT(*) FROM GrpConRelation";
inline constexpr const char kContactGroups[] =
    "SELECT GroupID,GroupName,ParentGroupID FROM TableContactsGroup";
inline constexpr const char kUserFields[] =
    "SELECT ColumnName,DisplayName,ColPosition FROM tGridViewSetFields WHERE ColumnName like '%UserDef%'";
inline constexpr const char kRelations[] = "SELECT ContactID,GroupID FROM GrpConRelation";
inline constexpr const char kCountRecords[] = "SELECT COUNT(*) FROM tSMSLists";
inline constexpr const char kAccount[] = "SELECT * FROM Account";
inline constexpr const char kAllContacts[] = "SELECT * FROM TableContacts";
inline constexpr const char kRecords[] = "SELECT * FROM tSMSLists";
inline constexpr const char kRecordMonths[] = "SELECT SMSId,Class,SMSType,Sendtime FROM tSMSLists";
inline constexpr const char kChildQuery[] = "SELECT smsId,contactName,phone FROM ";
inline constexpr const char kContactQuery[] =
    "SELECT ContactName,Sex,ContactMobil1,Birthday,SpecialDate,Email,HoTel,HomeAddr,CoName,CoDept,HeadShip,"
    "province,City,CoAddr,Trade,CoTel,CoFax,Remark,\t\t\t\ttxtUserDef1,txtUserDef2,txtUserDef3,txtUserDef4,"
    "txtUserDef5,txtUserDef6,txtUserDef7,numUserDef1,numUserDef2,numUserDef3,\t\t\t\tboolUserDef1,"
    "boolUserDef2,"
    "dateUserDef1,dateUserDef2,ContactID FROM TableContacts ";

inline std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole text as an integer; drivers may render a number as "12.0".
inline std::optional<int64_t> ToInt(std::string_view text) {
    text = Trimmed(text);
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc())
        return std::nullopt;
    if (p != end) {
        std::string_view rest(p, static_cast<size_t>(end - p));
        if (rest.front() != '.' || rest.find_first_not_of('0', 1) != std::string_view::npos)
            return std::nullopt;
    }
    return value;
}

inline int64_t IntOr(std::string_view text, int64_t fallback) {
    return ToInt(text).value_or(fallback);
}

// A key for an id read as text: the number when it is one, else the text.
inline std::string IdKey(std::string_view text) {
    const auto value = ToInt(text);
    return value ? std::to_string(*value) : std::string(Trimmed(text));
}

// Rows sorted numerically on one column, stably; non-numbers sort last.
template <typename Row, typename Key> void SortNumerically(std::vector<Row>& rows, Key key) {
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const auto x = ToInt(key(a)), y = ToInt(key(b));
        if (x && y)
            return *x < *y;
        return x.has_value() && !y.has_value();
    });
}

// An old id moved past the target's largest one; kept when the table was empty.
inline void BindId(SqlStatement& statement, int index, const std::string& oldId, int64_t offset) {
    const auto value = ToInt(oldId);
    if (value && offset > 0)
        statement.bind(index, *value + offset);
    else if (value)
        statement.bind(index, *value);
    else
        statement.bind(index, oldId);
}

// Remembers a contact's name under its mobile number, unless the number has
// one already or either is missing.
inline void NoteContactName(std::unordered_map<int64_t, std::string>& names, std::string_view mobile,
                            const std::string& name) {
    if (name.empty())
        return;
    if (const auto number = ToInt(mobile))
        names.emplace(*number, name);
}

} // namespace olddb
