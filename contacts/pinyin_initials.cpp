/*
 * Derives pinyin initials from contact names and fills ContactList.firstLetter where it is empty.
 * A UTF-16 name first becomes code page 936 bytes, one code unit at a time. The byte walk then
 * maps each double-byte character to a zone-position number, and LetterOfCode finds the letter
 * whose range holds it. HasContactsWithoutInitials and GenerateMissingInitials share the
 * kSelectMissing query. The generator reads every matching row into memory, then writes all of
 * them in one transaction.
 */
#include "contacts/pinyin_initials.h"

#include "core/log.h"
#include "core/sql.h"
#include "platform/encoding.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// First zone-position number of each letter; the last letter ends at 5589.
// There is no I, U or V.
constexpr std::array<std::pair<int, char>, 23> kLetterStarts = {{
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
}};
constexpr int kLastCode = 5589;

// The table is sorted by start, so the scan keeps the last letter whose start is not above the
// code: 1700 passes 1601 and 1637 and stops at 1833, giving 'B'.
char LetterOfCode(int code) {
    if (code < kLetterStarts.front().first || code > kLastCode)
        return 0;
    char letter = 0;
    for (const auto& [start, l] : kLetterStarts) {
        if (code < start)
            break;
        letter = l;
    }
    return letter;
}

const char kSelectMissing[] =
    "SELECT rowid,name FROM ContactList WHERE name!='' AND (firstLetter='' OR firstLetter IS NULL)";

} // namespace

QString GetPinyinInitials(std::string_view gbk) {
    QString initials;
    size_t i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            initials += QChar(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
            ++i;
        } else if (b >= 0x81 && b <= 0xFE && i + 1 < gbk.size()) {
            const auto n = static_cast<unsigned char>(gbk[i + 1]);
            if (b >= 0xA1 && n >= 0xA1) {
                // Bytes 0xB0 0xA1 give 16*100 + 1 = 1601, the start of 'A'; pairs with either byte
                // below 0xA1 still take two bytes but add no letter.
                if (char letter = LetterOfCode((b - 0xA0) * 100 + (n - 0xA0)))
                    initials += QChar(letter);
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return initials;
}

QString GetPinyinInitials(QStringView name) {
    std::string gbk;
    gbk.reserve(name.size() * 2);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // A surrogate pair is one character the code page cannot hold.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            gbk += '?';
            ++i;
            continue;
        }
        const uint16_t code = enc::GbkOfCodeUnit(c);
        // Codes above 0xFF are written high byte first, the order the byte walk reads; smaller
        // codes become one byte.
        if (code > 0xFF)
            gbk += static_cast<char>(code >> 8);
        gbk += static_cast<char>(code & 0xFF);
    }
    return GetPinyinInitials(std::string_view(gbk));
}

bool HasContactsWithoutInitials(sqlite3* db) {
    bool found = false;
    ExecSql(nullptr, db, kSelectMissing, [&found](int, char**, char**) {
        found = true;
        return false; // the first row is enough
    });
    return found;
}

int GenerateMissingInitials(sqlite3* db, const InitialsProgress& progress) {
    // The read goes in rowid order, so the rowid against the largest one
    // tells how far it is; the writes count against the rows read.
    constexpr qint64 kHalf = 1 << 20;
    constexpr int kEvery = 1024;
    qint64 lastRowid = 0;
    if (progress) {
        SqlStatement last(db, "SELECT MAX(rowid) FROM ContactList");
        if (last.ok() && last.step() == SQLITE_ROW)
            lastRowid = last.int64(0);
    }
    // Phase 0 is reading, phase 1 writing, each scaled to kHalf. Reading rowid 500 of a largest
    // rowid 1000 reports 524288 of 2097152, and writing 3072 of 4096 rows reports 1048576 +
    // 786432. std::min clamps rowids added after MAX was read; a zero total reports only the phase
    // start.
    auto report = [&](qint64 phase, qint64 done, qint64 total) {
        return !progress ||
               progress(phase * kHalf + (total > 0 ? std::min(done, total) * kHalf / total : 0), 2 * kHalf);
    };

    // One UTF-16 unit per row (the initials are ASCII), -1 for none.
    std::vector<std::pair<qint64, int>> letters;
    {
        SqlStatement select(db, kSelectMissing);
        if (!select.ok())
            return -1;
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            const QString initials = GetPinyinInitials(QStringView(select.qtext(1)));
            letters.emplace_back(select.int64(0), initials.isEmpty() ? -1 : initials.front().unicode());
            if (letters.size() % kEvery == 0 && !report(0, letters.back().first, lastRowid))
                return kInitialsStopped;
        }
        if (rc != SQLITE_DONE)
            return -1;
    }
    if (letters.empty())
        return 0;
    // All rows are read before the transaction starts, so no update runs while the select still
    // walks the rows it changes.
    SqlTransaction transaction(db);
    if (!transaction.active())
        return -1;
    SqlStatement update(db, "UPDATE ContactList SET firstLetter=? WHERE rowid=?");
    if (!update.ok())
        return -1;
    int written = 0;
    const qint64 count = static_cast<qint64>(letters.size());
    for (qint64 i = 0; i < count; ++i) {
        const auto& [rowid, letter] = letters[i];
        update.reset();
        update.bind(1, letter < 0 ? QString() : QString(QChar(static_cast<char16_t>(letter))))
            .bind(2, static_cast<int64_t>(rowid));
        // A failed row stops neither the loop nor the commit; `written` counts only rows whose
        // update succeeded.
        if (update.exec() == SQLITE_OK)
            ++written;
        else
            LogWrite(g_logRun, "写入首字母出错了");
        if ((i + 1) % kEvery == 0 && !report(1, i + 1, count))
            return kInitialsStopped; // the transaction rolls back
    }
    return transaction.commit() == SQLITE_OK ? written : -1;
}
