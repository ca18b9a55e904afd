// The CSV record reader of the contact import. The first byte chooses the
// separator and a read size; the rest is the file. Every file is read twice,
// in small blocks and in the reader's own, and must give the same records:
// a record that spans a block end is one record.
#include "contacts/csv_reader.h"
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

struct Outcome {
    CsvHeaderResult opened;
    std::vector<QStringList> records;
    std::vector<CsvRecordReader::Next> ends; // what ended each step other than a record
};

Outcome ReadAll(const QString& path, QChar separator, size_t blockSize) {
    CsvRecordReader reader(separator, blockSize, 4096);
    Outcome outcome{reader.open(path), {}, {}};
    if (outcome.opened != CsvHeaderResult::Ok)
        return outcome;
    for (;;) {
        QStringList fields;
        const CsvRecordReader::Next next = reader.next(fields);
        if (next == CsvRecordReader::Next::Record) {
            outcome.records.push_back(fields);
            continue;
        }
        outcome.ends.push_back(next);
        if (next != CsvRecordReader::Next::TooLong)
            break;
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const char16_t kSeparators[] = {u',', u'\t', u';', u'|', u' ', u'，'};
    const QChar separator(kSeparators[data[0] % std::size(kSeparators)]);
    const size_t smallBlock = 1 + (data[0] >> 3) % 7;
    const QString path = FuzzInputFile(data + 1, size - 1, QStringLiteral("input.csv"));

    QStringList columns;
    ReadCsvHeader(path, columns, separator);

    const Outcome small = ReadAll(path, separator, smallBlock);
    const Outcome whole = ReadAll(path, separator, kCsvBlockSize);
    if (small.opened != whole.opened || small.records != whole.records || small.ends != whole.ends)
        std::abort(); // the records depend on where the reads happened to end
    return 0;
}
