/*
 * Keeps recipient rows in a plain vector in list order: Append trims the number and never refuses
 * a row, Remove compacts the kept rows in place without reordering them, and RemoveDuplicates
 * keeps the first row of each number.
 */
#include "channels/composer_rows.h"

#include <unordered_set>

QString TextComposerRows::Cell(int row, int column) const {
    if (row < 0 || row >= Count())
        return QString();
    const SmsRecipient& r = m_rows[static_cast<size_t>(row)];
    return column == 0 ? QString::fromStdString(r.number) : column == 1 ? r.name : QString();
}

bool TextComposerRows::Append(const QString& number, const QString& name) {
    SmsRecipient r;
    r.number = number.trimmed().toStdString();
    r.name = name;
    m_rows.push_back(std::move(r));
    return true;
}

void TextComposerRows::Append(std::vector<SmsRecipient> rows) {
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

void TextComposerRows::Remove(const std::vector<int>& rows) {
    // Marking before moving lets the caller pass rows in any order and with repeats: removing {3,
    // 1, 3} from five rows leaves rows 0, 2 and 4.
    std::vector<bool> gone(m_rows.size(), false);
    for (int row : rows)
        if (row >= 0 && row < Count())
            gone[static_cast<size_t>(row)] = true;
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!gone[i]) {
            if (kept != i) // a string moved onto itself would be emptied
                m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
    m_rows.resize(kept);
}

void TextComposerRows::RemoveDuplicates() {
    std::unordered_set<std::string> seen;
    seen.reserve(m_rows.size());
    // Numbers compare byte for byte, so only exact repeats go, and the first of them keeps its
    // place.
    std::erase_if(m_rows, [&](const SmsRecipient& r) { return !seen.insert(r.number).second; });
}
