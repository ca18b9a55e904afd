#include "channels/voice_numbers.h"

#include "core/numbers.h"
#include "sms/number_rules.h"

#include <algorithm>
#include <vector>

bool IsVoiceKey(qint64 key) {
    if (key >= kMobileKeyMin && key <= kMobileKeyMax)
        return true;
    // A marked fixed-line key: "2", "0", a digit 1 to 9, then the rest of
    // the number. Only a number that began with "0" is keyed like that: the
    // number module refuses any other number beginning with "2".
    if (key <= 0)
        return false;
    char text[24];
    int n = 0;
    for (qint64 k = key; k > 0 && n < 20; k /= 10)
        text[n++] = static_cast<char>('0' + k % 10);
    // text holds the digits backwards.
    if (n < kVoiceFixedLineMinDigits + 1 || n > kVoiceFixedLineMaxDigits + 1)
        return false;
    return text[n - 1] == '2' && text[n - 2] == '0' && text[n - 3] != '0';
}

std::optional<qint64> VoiceNumberKey(QStringView number) {
    const std::optional<qint64> key = RecipientNumberKey(number);
    if (!key || !IsVoiceKey(*key))
        return std::nullopt;
    return key;
}

int FilterVoiceNumbers(VIRTUAL_LIST& list, int from) {
    std::vector<int> drop;
    const int count = list.GetCount();
    for (int i = std::max(0, from); i < count; ++i)
        if (!IsVoiceKey(list.GetKey(i)))
            drop.push_back(i);
    return drop.empty() ? 0 : list.RemoveRows(drop);
}

QString VoiceComposerRows::Cell(int row, int column) const {
    if (row < 0 || row >= m_list.GetCount())
        return QString();
    if (column == 0)
        return DisplayNumber(m_list.GetKey(row));
    QString name;
    m_list.GetRow(row, nullptr, &name);
    return name;
}

bool VoiceComposerRows::Append(const QString& number, const QString& name) {
    const QString trimmed = number.trimmed();
    const std::optional<qint64> key = VoiceNumberKey(trimmed);
    if (!key || m_list.Lookup(*key, nullptr))
        return false;
    return m_list.SetItem(m_list.GetCount(), &*key, name.isEmpty() ? nullptr : &name);
}

void VoiceComposerRows::Remove(const std::vector<int>& rows) {
    if (!rows.empty())
        m_list.RemoveRows(rows);
}
