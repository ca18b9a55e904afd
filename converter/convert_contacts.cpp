// The contacts stage: contact groups, user-defined fields and the contacts in
// their groups; it gathers the contacts' names by number for the records.
#include "converter/old_db_converter.h"
#include "converter/old_db_internal.h"

#include "core/sql.h"

#include <QString>

#include <unordered_map>

using namespace olddb;

namespace {

// The old contact columns in the order of the new ones.
constexpr const char* kOldContactColumns[] = {
    "ContactName",  "Sex",          "ContactMobil1", "Birthday",    "SpecialDate",  "Email",
    "HoTel",        "HomeAddr",     "CoName",        "CoDept",      "HeadShip",     "province",
    "City",         "CoAddr",       "Trade",         "CoTel",       "CoFax",        "Remark",
    "txtUserDef1",  "txtUserDef2",  "txtUserDef3",   "txtUserDef4", "txtUserDef5",  "txtUserDef6",
    "txtUserDef7",  "numUserDef1",  "numUserDef2",   "numUserDef3", "boolUserDef1", "boolUserDef2",
    "dateUserDef1", "dateUserDef2", "ContactID"};
// Parameters 1 to 32 take the first 32 old columns in order; the 33rd entry, ContactID, is read at
// this index and supplies perNO, while groupID is bound for each group the contact belongs to.
constexpr int kContactValueCount = 32;

// The 34 placeholders end with groupID (33) and perNO (34), which are bound apart from the copied
// values.
constexpr const char kContactInsert[] =
    "INSERT INTO ContactList(name,sex,mobileNum,birthDay,specialDay,eMail,faTel,faAddr,coName,coDept,coEmp,"
    "province,city,conAddr,conIndusty,conTel,conFax,mark,txtDef1,txtDef2,txtDef3,txtDef4,txtDef5,txtDef6,"
    "txtDef7,"
    "numDef1,numDef2,numDef3,boolDef1,boolDef2,dateDef1,dateDef2,groupID,perNO) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

} // namespace

// Reads the count for the progress range, then groups, user-defined fields and relations, then
// streams the contacts. Any failed source read, refused write or abort returns false.
bool OldDatabaseConverter::ConvertContacts() {
    std::string count;
    if (!m_source.scalar(kCountRelations, count))
        return false;
    if (m_callbacks.setRange)
        m_callbacks.setRange(static_cast<int>(IntOr(count, 0)));

    struct Group {
        std::string id, name, parent;
    };
    std::vector<Group> groups;
    if (!m_source.query(kContactGroups, [&](const OdbcRow& row) {
            groups.push_back({row.at(0), row.at(1), row.at(2)});
            return true;
        }))
        return false;
    SortNumerically(groups, [](const Group& g) -> const std::string& { return g.id; });

    // base is the target's largest GroupID plus two. With a maximum of 10, the group of contacts
    // without a group gets 12 and the old groups get 13, 14 and so on.
    const int64_t nextGroupId = targetMax("SELECT MAX(GroupID) FROM ContactGroup") + 1;
    const int64_t base = nextGroupId + 1;
    m_baseGroupId = base;
    SqlStatement insertGroup(m_db, "INSERT INTO ContactGroup(GroupID,GroupName,MasterID) VALUES(?,?,?)");
    insertGroup.bind(1, base).bind(2, "未分组的联系人_old").bind(3, 0);
    if (!write(insertGroup, "插入未分组的联系人出错！"))
        return false;

    // Old group "8" maps to 0, so its child groups become top-level groups.
    std::unordered_map<std::string, int64_t> groupMap{{"8", 0}};
    int64_t newId = base;
    // Groups go in numeric id order and the map grows inside this loop, so a parent is found only
    // if its id sorted earlier. A parent not yet mapped, or one of the two skipped names, gives
    // MasterID 0.
    for (const Group& g : groups) {
        // These two groups get no new id, so contacts related to them fall back to base below.
        if (g.name == "联系人" || g.name == "短信")
            continue;
        ++newId;
        groupMap[IdKey(g.id)] = newId;
        const auto parent = groupMap.find(IdKey(g.parent));
        insertGroup.reset();
        insertGroup.bind(1, newId).bind(2, g.name).bind(3, parent == groupMap.end() ? int64_t(0)
                                                                                    : parent->second);
        if (!write(insertGroup, "插入联系人分组出错！"))
            return false;
    }

    // User-defined fields, in their display order.
    struct Field {
        std::string column, display, position;
    };
    std::vector<Field> fields;
    if (!m_source.query(kUserFields, [&](const OdbcRow& row) {
            fields.push_back({row.at(0), row.at(1), row.at(2)});
            return true;
        }))
        return false;
    // Fields are taken in display position order, so when a kind is full the later fields are the
    // ones dropped.
    SortNumerically(fields, [](const Field& f) -> const std::string& { return f.position; });
    struct Kind {
        const char* marker;
        const char* column;
        int limit;
        int used;
    };
    Kind kinds[] = {{"txt", "txtDef", 7, 0},
                    {"num", "numDef", 3, 0},
                    {"bool", "boolDef", 2, 0},
                    {"date", "dateDef", 2, 0}};
    SqlStatement updateField(m_db, "UPDATE fieldDisplay SET isVisible=1,inUse=1,name=? WHERE nameOfValue=?");
    for (const Field& f : fields) {
        if (f.column.empty())
            continue;
        // Only the first kind whose marker occurs in the old column counts, even if its slots are
        // used up. The target column takes the old column's last character, so "txtUserDef3" names
        // "txtDef3".
        for (Kind& kind : kinds) {
            if (f.column.find(kind.marker) == std::string::npos)
                continue;
            if (kind.used < kind.limit) {
                ++kind.used;
                updateField.reset();
                updateField.bind(1, f.display).bind(2, std::string(kind.column) + f.column.back());
                if (!write(updateField, "更新自定义字段出错！"))
                    return false;
            }
            break;
        }
    }

    // A contact may be in several groups: each relation inserts its own copy of the contact.
    std::unordered_map<std::string, std::vector<std::string>> relations;
    if (!m_source.query(kRelations, [&](const OdbcRow& row) {
            relations[IdKey(row.at(0))].push_back(row.at(1));
            return true;
        }))
        return false;

    // Cleared first so that a failed pass never leaves a partial map marked whole.
    m_contactNames.clear();
    m_contactNamesWhole = false;
    SqlStatement insertContact(m_db, kContactInsert);
    const bool read = m_source.query(kContactQuery, [&](const OdbcRow& row) {
        if (abortRequested())
            return false;
        // The name is noted before the write, so a failed write still leaves that pair in the map.
        // That map is discarded below in that case.
        NoteContactName(m_contactNames, row.at(2), row.at(0));
        insertContact.reset();
        for (int i = 0; i < kContactValueCount; ++i) {
            std::string value = row.at(static_cast<size_t>(i));
            const std::string_view column = kOldContactColumns[i];
            // A date followed by a time keeps only its first ten characters, the date part.
            if (column == "Birthday" || column == "SpecialDate" || column.substr(0, 11) == "dateUserDef")
                value = QString::fromUtf8(value).left(10).toStdString();
            else if (column.substr(0, 11) == "boolUserDef")
                value = OldFlagIsSet(value) ? "是" : "否";
            insertContact.bind(i + 1, value);
        }
        const std::string& contactId = row.at(kContactValueCount);
        // perNO is the old id plus 2000000, so id 57 gives 2000057. An id that is not a number
        // gives 2000000.
        insertContact.bind(34, IntOr(contactId, 0) + 2000000);
        const auto found = relations.find(IdKey(contactId));
        if (found == relations.end()) {
            insertContact.bind(33, base);
            return write(insertContact, "转换数据时插入未分组联系人出错！");
        }
        // The bound contact values stay in place; only groupID is bound again for each relation.
        for (const std::string& groupId : found->second) {
            // A relation to a group that was not carried over lands in the
            // group of the contacts without one.
            const auto mapped = groupMap.find(IdKey(groupId));
            insertContact.reset();
            insertContact.bind(33, mapped == groupMap.end() ? base : mapped->second);
            if (!write(insertContact, "转换数据时插入有分组联系人出错！"))
                return false;
            step();
        }
        return true;
    });
    // The names count as complete only if the query ran to its end with no abort and no write
    // error.
    const bool whole = read && !m_aborted && m_targetError.isEmpty();
    // Only a pass that saw every contact may stand for the records' own.
    m_contactNamesWhole = whole;
    // Swapping with an empty map frees its storage, not just its entries.
    if (!whole)
        std::unordered_map<int64_t, std::string>().swap(m_contactNames);
    return whole;
}
