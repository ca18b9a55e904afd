#pragma once
// Which numbers a voice message goes to: a mobile number, or a domestic
// fixed-line number with its area code. Keys are the number module's
// (core/numbers.h): a fixed-line number keeps its leading "0" behind a "2"
// written in front, and every road into the voice list (typed, picked,
// handed over, ticked contacts) ends in the same check of that key.
#include "channels/composer_rows.h"
#include "core/virtual_list.h"

#include <QStringView>
#include <QtGlobal>

#include <optional>

// A fixed-line number: "0", then a digit 1 to 9, 10 to 12 digits in all.
inline constexpr int kVoiceFixedLineMinDigits = 10;
inline constexpr int kVoiceFixedLineMaxDigits = 12;

// True for the key of a voice number: a mobile key (kMobileKeyMin to
// kMobileKeyMax), or the key of a fixed-line number ("2" + "0" + 1..9 + the
// rest, 11 to 13 characters). Decided on the key alone, so lists filled by
// the general intake can be screened afterwards.
bool IsVoiceKey(qint64 key);

// The key of `number` (the caller trims) when a voice message may go to it;
// digits only ("075512345678" -> 2075512345678, "13800138000" as it is). A
// typed "20..." is never taken for a marked key: it is refused.
std::optional<qint64> VoiceNumberKey(QStringView number);

// Removes the rows from `from` on whose keys are not voice keys; the number
// removed.
int FilterVoiceNumbers(VIRTUAL_LIST& list, int from = 0);

// The voice composer's rows over its keyed list: column 0 the number as
// shown (decoded, masked for an operator under the masking right), column 1
// the name. A handed-over number joins when it is a voice number the list
// does not hold yet; keys are unique, so there are no duplicates to filter.
class VoiceComposerRows final : public ComposerRows {
public:
    explicit VoiceComposerRows(VIRTUAL_LIST& list) : m_list(list) {}
    int Count() const override { return m_list.GetCount(); }
    QString Cell(int row, int column) const override;
    bool Append(const QString& number, const QString& name) override;
    void Remove(const std::vector<int>& rows) override;
    void RemoveDuplicates() override {}

private:
    VIRTUAL_LIST& m_list;
};
