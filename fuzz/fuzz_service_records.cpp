// The record texts of the service's "mo" (received messages) and "report"
// (delivery reports) answers, as the SOAP layer hands them over.
#include "fuzz/fuzz_input.h"
#include "service/answer_records.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The SOAP layer gives a text without NUL bytes: the text ends at the first.
    const std::string text(reinterpret_cast<const char*>(data), size);
    AnswerHasRecords(text.c_str());
    ParseMoRecords(text.c_str());
    ParseReportRecords(text.c_str());
    return 0;
}
