#pragma once
// The scratch store of the sent records' numbers; not for callers: the rows
// of the old number tables (the common one and the monthly ones), set aside
// in a private scratch database on disk and found again by their record's
// id, in the order the source gave them. The old driver cannot sort, and a
// map of every number would grow with the old database; the scratch file
// keeps a bounded cache whatever its size.
#include "core/odbc_reader.h"
#include "core/sql.h"

#include <QString>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace olddb {

struct ChildRow {
    std::string contactName;
    std::string phone;
};

class NumberStore {
public:
    NumberStore() = default;
    ~NumberStore();
    NumberStore(const NumberStore&) = delete;
    NumberStore& operator=(const NumberStore&) = delete;

    // False (with error()) when the scratch database cannot be made.
    bool open();

    // Reads `table` of the source under the number `tableNo`. `readable` is
    // false when the source query failed; the rows stored before that are
    // kept but the caller never looks them up. False when the scratch
    // database failed (error()).
    bool load(OdbcReader& source, const std::string& table, int tableNo, bool& readable);

    // True when `tableNo` has a row for the record `id`; false also on a
    // failure (error() set).
    bool has(int tableNo, std::string_view id);

    // The rows of `tableNo` for the record `id`, in the source's order.
    // False when the scratch database failed (error()).
    bool find(int tableNo, std::string_view id, std::vector<ChildRow>& rows);

    QString error() const { return m_error; }

private:
    // Ids match as IdKey() makes them match: a number whatever its spelling,
    // anything else as its trimmed text (never equal to a number here).
    static void bindId(SqlStatement& statement, int index, std::string_view id);

    bool fail();

    sqlite3* m_db = nullptr;
    std::unique_ptr<SqlStatement> m_insert, m_has, m_find;
    int64_t m_seq = 0;
    QString m_error;
};

// The scratch store is the converter's own: its failure ends the stage (and
// the conversion) rather than leave records without their numbers. Logs the
// store's error; always false.
bool NumberStoreFailed(const NumberStore& store);

} // namespace olddb
