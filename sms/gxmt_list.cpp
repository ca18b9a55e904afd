/*
 * Builds the comma-separated number, content and time lists for a group send from per-item
 * records, in two forms: QStrings from JoinGxmtItems and UTF-8 byte strings from JoinGxmtBytes.
 * Each item's content is GBK, URL-encoded text from GxmtContent. Consecutive items with the same
 * text share one encoding, and the time list stays empty unless some item has a time.
 */
#include "sms/gxmt_list.h"

#include "core/convert.h"
#include "core/helpers.h"
#include "platform/encoding.h"

#include <QStringList>

#include <algorithm>

QString GxmtContent(const QString& text) {
    return QString::fromLatin1(UrlEncode(enc::ToGbk(text)));
}

GxmtLists JoinGxmtItems(const std::vector<GxmtItem>& items) {
    QStringList numbers, contents, times;
    bool timed = false;
    // A schedule repeats one text item after item: it is encoded once.
    const QString* lastText = nullptr;
    QString lastEncoded;
    for (const GxmtItem& item : items) {
        numbers << item.number;
        // Only the previous item's text is compared, so texts A, B, A are encoded three times.
        if (!lastText || item.content != *lastText) {
            lastEncoded = GxmtContent(item.content);
            lastText = &item.content;
        }
        contents << lastEncoded;
        times << item.time;
        timed = timed || !item.time.isEmpty();
    }
    GxmtLists lists;
    lists.numbers = numbers.join(QLatin1Char(','));
    lists.contents = contents.join(QLatin1Char(','));
    // With no time on any item the times list stays empty, not a row of bare commas.
    if (timed)
        lists.times = times.join(QLatin1Char(','));
    return lists;
}

namespace {

// `text` in UTF-8 at the end of `out`; numbers and stamps are ASCII, which
// is copied as it is.
void AppendUtf8(std::string& out, const QString& text) {
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    // Pure ASCII is copied code unit by code unit, which avoids building a UTF-8 copy for numbers
    // and stamps.
    if (std::all_of(chars, chars + n, [](QChar c) { return c.unicode() < 0x80; })) {
        for (qsizetype i = 0; i < n; ++i)
            out.push_back(static_cast<char>(chars[i].unicode()));
        return;
    }
    out += UnicodeToUtf8(text);
}

size_t Utf8Size(const QString& text) {
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    if (std::all_of(chars, chars + n, [](QChar c) { return c.unicode() < 0x80; }))
        return static_cast<size_t>(n);
    return UnicodeToUtf8(text).size();
}

} // namespace

GxmtBytes JoinGxmtBytes(const std::vector<GxmtItem>& items) {
    GxmtBytes lists;
    // Returning here also keeps `commas` below from wrapping around when size() - 1 is computed on
    // zero items.
    if (items.empty())
        return lists;
    struct Run {
        size_t end; // one past the run's last item
        std::string encoded;
    };
    std::vector<Run> runs;
    size_t numbersSize = 0;
    size_t contentsSize = 0;
    size_t timesSize = 0;
    bool timed = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const GxmtItem& item = items[i];
        // items[i - 1] is read only once a run exists, so i is at least 1 there.
        if (runs.empty() || item.content != items[i - 1].content)
            runs.push_back({i + 1, UnicodeToUtf8(GxmtContent(item.content))});
        else
            runs.back().end = i + 1;
        numbersSize += Utf8Size(item.number);
        contentsSize += runs.back().encoded.size();
        timesSize += Utf8Size(item.time);
        timed = timed || !item.time.isEmpty();
    }
    const size_t commas = items.size() - 1;
    // The first pass summed the exact sizes, so each list is allocated once.
    lists.numbers.reserve(numbersSize + commas);
    lists.contents.reserve(contentsSize + commas);
    if (timed)
        lists.times.reserve(timesSize + commas);
    size_t run = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // For contents A, A, B the runs end at 2 and 3, so i = 2 moves to the B run.
        if (i >= runs[run].end)
            ++run;
        if (i > 0) {
            lists.numbers.push_back(',');
            lists.contents.push_back(',');
            if (timed)
                lists.times.push_back(',');
        }
        AppendUtf8(lists.numbers, items[i].number);
        lists.contents += runs[run].encoded;
        if (timed)
            AppendUtf8(lists.times, items[i].time);
    }
    return lists;
}
