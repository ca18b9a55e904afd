/*
 * Maps ContactList rows onto CONTACTINFO records and reads them from SQLite. kContactColumns fixes
 * the column order of ContactRowSelect, and ReadContactRow relies on that order to place column c
 * in the record. ReadContactByRowid runs that select for one rowid and feeds its values through
 * ReadContactRow as text. ContactText gives field ids a pointer into the record, and the remaining
 * functions find a perNO's first row and the groups that share a mobile number.
 */
#include "contacts/contact_record.h"

#include "core/log.h"
#include "core/sql.h"

#include <cstdlib>

// Positions matter: 0..19 match kFixedTexts, 20 is groupID, 21 perNO, 22..24 are not read back,
// and 25 onward (txtDef1 to dateDef2) map to field ids 21 onward.
const std::array<const char*, kContactColumnCount> kContactColumns = {
    "name",         "sex",     "mobileNum", "birthDay", "specialDay", "qq",       "msn",       "eMail",
    "faTel",        "faAddr",  "coName",    "coDept",   "coEmp",      "province", "city",      "conAddr",
    "conIndusty",   "conTel",  "conFax",    "mark",     "groupID",    "perNO",    "isDeleted", "firstLetter",
    "displayIndex", "txtDef1", "txtDef2",   "txtDef3",  "txtDef4",    "txtDef5",  "txtDef6",   "txtDef7",
    "numDef1",      "numDef2", "numDef3",   "boolDef1", "boolDef2",   "dateDef1", "dateDef2",
};

const char* ContactColumnList() {
    // Built once on first call; the returned pointer stays valid for the rest of the program.
    // Example: the list begins "name,sex,mobileNum".
    static const std::string list = [] {
        std::string s;
        for (const char* column : kContactColumns) {
            if (!s.empty())
                s += ',';
            s += column;
        }
        return s;
    }();
    return list.c_str();
}

std::string ContactRowSelect() {
    return std::string("SELECT ") + ContactColumnList() + " FROM ContactList";
}

namespace {

using TextMember = QString CONTACTINFO::*;
// Index k holds field id k+1 and column k; ContactText and ReadContactRow both index it.
constexpr std::array<TextMember, 20> kFixedTexts = {
    &CONTACTINFO::name,       &CONTACTINFO::sex,      &CONTACTINFO::mobileNum, &CONTACTINFO::birthDay,
    &CONTACTINFO::specialDay, &CONTACTINFO::qq,       &CONTACTINFO::msn,       &CONTACTINFO::eMail,
    &CONTACTINFO::faTel,      &CONTACTINFO::faAddr,   &CONTACTINFO::coName,    &CONTACTINFO::coDept,
    &CONTACTINFO::coEmp,      &CONTACTINFO::province, &CONTACTINFO::city,      &CONTACTINFO::conAddr,
    &CONTACTINFO::conIndusty, &CONTACTINFO::conTel,   &CONTACTINFO::conFax,    &CONTACTINFO::mark,
};

// A SQL NULL arrives as a null pointer and becomes a null QString; ReadNumber turns it into 0.
QString FromUtf8(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

qint64 ReadNumber(const char* value) {
    return value ? std::strtoll(value, nullptr, 10) : 0;
}

} // namespace

// Field ids: 1..20 fixed texts, 21..27 txtDef, 28..30 numDef, 31..32 boolDef, 33..34 dateDef.
// Example: id 29 gives numDef[1]. Any other id gives nullptr, which callers must check.
QString* ContactText(CONTACTINFO& record, int fieldId) {
    if (fieldId >= 1 && fieldId <= 20)
        return &(record.*kFixedTexts[fieldId - 1]);
    if (fieldId >= 21 && fieldId <= 27)
        return &record.txtDef[fieldId - 21];
    if (fieldId >= 28 && fieldId <= 30)
        return &record.numDef[fieldId - 28];
    switch (fieldId) {
    case 31:
        return &record.boolDef1;
    case 32:
        return &record.boolDef2;
    case 33:
        return &record.dateDef1;
    case 34:
        return &record.dateDef2;
    default:
        return nullptr;
    }
}

const QString* ContactText(const CONTACTINFO& record, int fieldId) {
    return ContactText(const_cast<CONTACTINFO&>(record), fieldId);
}

// Shaped as an sqlite3_exec row callback; returning 0 lets stepping go on. groupID is appended to
// record.groupIds without clearing it, so several rows read into one record gather their groups.
int ReadContactRow(void* context, int columns, char** values, char** /*names*/) {
    auto* record = static_cast<CONTACTINFO*>(context);
    for (int c = 0; c < columns && c < kContactColumnCount; ++c) {
        const char* value = values[c];
        // Columns 22..24 match no branch and are skipped. Columns from 25 become field id c-4:
        // column 25 (txtDef1) is id 21, column 38 (dateDef2) is id 34.
        if (c < 20)
            record->*kFixedTexts[c] = FromUtf8(value);
        else if (c == 20)
            record->groupIds.push_back(static_cast<quint32>(ReadNumber(value)));
        else if (c == 21)
            record->perNO = static_cast<qint32>(ReadNumber(value));
        else if (c >= 25)
            *ContactText(*record, c - 25 + 21) = FromUtf8(value);
    }
    return 0;
}

bool ReadContactByRowid(sqlite3* db, qint64 rowid, CONTACTINFO& record) {
    SqlStatement st(db, ContactRowSelect() + " WHERE rowid=?");
    if (!st.ok())
        return false;
    st.bind(1, static_cast<int64_t>(rowid));
    if (st.step() != SQLITE_ROW)
        return false;
    // Values are copied into texts, which outlive the ReadContactRow call; NULL columns keep a
    // null pointer, so they read as they would in an sqlite3_exec row.
    std::vector<std::string> texts(kContactColumnCount);
    std::vector<char*> values(kContactColumnCount, nullptr);
    for (int c = 0; c < kContactColumnCount; ++c) {
        if (st.isNull(c))
            continue;
        texts[c] = st.text(c);
        values[c] = texts[c].data();
    }
    ReadContactRow(&record, kContactColumnCount, values.data(), nullptr);
    return true;
}

// The lowest rowid among rows sharing this perNO; 0 both when none exists and when the statement
// fails.
qint64 FirstRowidOfPerNo(sqlite3* db, qint64 perNO) {
    SqlStatement st(db, "SELECT rowid FROM ContactList WHERE perNO=? ORDER BY rowid LIMIT 1");
    if (!st.ok())
        return 0;
    st.bind(1, static_cast<int64_t>(perNO));
    return st.step() == SQLITE_ROW ? st.int64(0) : 0;
}

bool LoadContactGroups(sqlite3* db, CONTACTINFO& record) {
    // Cleared first; the groups of every row with the same mobile number are collected, and a
    // failing step leaves those read before it.
    record.groupIds.clear();
    SqlStatement st(db, "SELECT groupID FROM ContactList WHERE mobileNum=?");
    if (!st.ok())
        return false;
    st.bind(1, record.mobileNum);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        record.groupIds.push_back(static_cast<quint32>(st.int64(0)));
    return rc == SQLITE_DONE;
}
