#include "contacts/contact_selection.h"

#include "core/row_source.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

void ContactSelection::Clear() {
    m_rowids.clear();
    m_allExcept = false;
}

void ContactSelection::TickAll() {
    m_rowids.clear();
    m_allExcept = true;
}

void ContactSelection::Tick(qint64 rowid, bool ticked) {
    // With "all except" the set holds the unticked rows.
    if (ticked != m_allExcept)
        m_rowids.insert(rowid);
    else
        m_rowids.erase(rowid);
}

bool ContactSelection::IsTicked(qint64 rowid) const {
    return m_allExcept != m_rowids.contains(rowid);
}

QString ContactSelection::FromClause(const QString& statement) {
    static const QRegularExpression from(QStringLiteral("\\bfrom\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(statement);
    return match.hasMatch() ? statement.mid(match.capturedStart()) : QString();
}

bool ContactSelection::ForEachTicked(sqlite3* db, const QString& columns,
                                     const std::function<bool(SqlStatement&, qint64)>& row) const {
    const QString from = FromClause(m_statement);
    if (from.isEmpty())
        return false;
    if (IsEmpty())
        return true;
    SqlStatement st(db, QStringLiteral("SELECT %1,rowid %2").arg(columns, from).toStdString());
    if (!st.ok())
        return false;
    const int rowidColumn = st.columnCount() - 1;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const qint64 rowid = st.int64(rowidColumn);
        if (IsTicked(rowid) && !row(st, rowid))
            return true;
    }
    return rc == SQLITE_DONE;
}

bool TickRowRange(ContactSelection& selection, RowSource& rows, int first, int last, bool ticked) {
    return rows.ForEachRowid(first, last, [&](int, qint64 rowid) { selection.Tick(rowid, ticked); });
}

bool TickBetweenTicked(ContactSelection& selection, RowSource& rows) {
    const int count = rows.Count();
    if (count == 0 || selection.IsEmpty())
        return true;
    const std::unordered_set<qint64>& marked = selection.Rowids();
    int lo = -1;
    int hi = -1;

    if (!selection.AllExcept()) {
        // Read in growing pieces, so two ticks near the top cost a few rows
        // and a tick near the end at most twice the list.
        size_t pending = marked.size();
        qint64 piece = 1024;
        for (qint64 first = 0; first < count && pending > 0; first += piece, piece *= 2) {
            const int last = static_cast<int>(std::min<qint64>(count - 1, first + piece - 1));
            if (!rows.ForEachRowid(static_cast<int>(first), last, [&](int r, qint64 rowid) {
                    if (pending > 0 && marked.contains(rowid)) {
                        if (lo < 0)
                            lo = r;
                        hi = r;
                        --pending;
                    }
                }))
                return false;
        }
        return lo < 0 || TickRowRange(selection, rows, lo, hi, true);
    }

    // All but the rows in `marked` are ticked: the first ticked row lies
    // within the first marked.size() + 1 rows, the last within as many at the
    // end, and every row outside lo..hi is one of the unticked ones.
    const int reach = static_cast<int>(std::min<qint64>(count, static_cast<qint64>(marked.size()) + 1));
    std::vector<qint64> above;
    std::vector<qint64> below; // the unticked rows after the last ticked one
    if (!rows.ForEachRowid(0, reach - 1, [&](int r, qint64 rowid) {
            if (lo >= 0)
                return;
            if (marked.contains(rowid))
                above.push_back(rowid);
            else
                lo = r;
        }))
        return false;
    if (lo < 0)
        return true; // nothing ticked in this list
    if (!rows.ForEachRowid(count - reach, count - 1, [&](int r, qint64 rowid) {
            if (!marked.contains(rowid)) {
                hi = r;
                below.clear();
            } else {
                below.push_back(rowid);
            }
        }))
        return false;
    // Rows outside lo..hi stay unticked; a remembered rowid that is no longer
    // in the list is let go with the rest.
    selection.TickAll();
    for (qint64 rowid : above)
        selection.Tick(rowid, false);
    for (qint64 rowid : below)
        selection.Tick(rowid, false);
    return true;
}
