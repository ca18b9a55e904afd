// The number scan of text and HTML files. The data is handed over in pieces
// whose sizes the first byte chooses, as a file is read in blocks: the numbers
// found must be those of the data handed over whole, each 11 to 15 ASCII
// digits starting with 0 or 1.
#include "core/numbers.h"
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Found {
    std::vector<std::string> numbers;
    int tooLong = 0;
};

Found Scan(const char* text, size_t size, size_t piece) {
    Found found;
    NumberRunScanner scanner([&](std::string_view digits) { found.numbers.emplace_back(digits); });
    for (size_t at = 0; at < size; at += piece)
        scanner.Feed(text + at, std::min(piece, size - at));
    scanner.Finish();
    found.tooLong = scanner.TooLong();
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 17;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    const Found pieces = Scan(text, length, piece);
    const Found whole = Scan(text, length, length ? length : 1);
    if (pieces.numbers != whole.numbers || pieces.tooLong != whole.tooLong)
        std::abort(); // the numbers depend on where the blocks ended
    for (const std::string& n : whole.numbers) {
        if (n.size() < size_t(kImportRunMin) || n.size() > size_t(kImportRunMax) ||
            (n[0] != '0' && n[0] != '1'))
            std::abort();
        for (char c : n)
            if (c < '0' || c > '9')
                std::abort();
    }
    return 0;
}
