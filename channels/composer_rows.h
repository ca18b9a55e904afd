#pragma once
// The recipient rows of a channel composer's list (fax numbers, e-mail
// addresses, voice numbers): what the shared composer window shows, appends
// from a picker or an opener, removes and filters. Each composer keeps its
// rows its own way behind this interface; TextComposerRows keeps them as the
// texts they were given.
#include "sms/send_records.h"

#include <QString>

#include <vector>

class ComposerRows {
public:
    virtual ~ComposerRows() = default;
    virtual int Count() const = 0;
    // The text shown in a cell: column 0 the number or address, column 1
    // the name.
    virtual QString Cell(int row, int column) const = 0;
    // One handed-over recipient (a picker's or an opener's); false when the
    // composer refuses it.
    virtual bool Append(const QString& number, const QString& name) = 0;
    // Removes the given rows (any order; out-of-range rows are ignored).
    virtual void Remove(const std::vector<int>& rows) = 0;
    // Removes every row whose column-0 text repeats an earlier row's.
    virtual void RemoveDuplicates() = 0;
};

// Rows kept as given: the number (or address) trimmed, the name as it came.
class TextComposerRows final : public ComposerRows {
public:
    int Count() const override { return static_cast<int>(m_rows.size()); }
    QString Cell(int row, int column) const override;
    bool Append(const QString& number, const QString& name) override;
    void Remove(const std::vector<int>& rows) override;
    void RemoveDuplicates() override;

    // In list order, as the records and the call take them.
    const std::vector<SmsRecipient>& Rows() const { return m_rows; }
    void Append(std::vector<SmsRecipient> rows);

private:
    std::vector<SmsRecipient> m_rows;
};
