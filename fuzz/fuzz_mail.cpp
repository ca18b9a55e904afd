// The mail parser of the mail-to-SMS worker: a message as the POP3 server
// hands it over, and its body's conversion from a charset the message names.
#include "channels/mail_reader.h"
#include "fuzz/fuzz_input.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    ParseMailMessage(raw);
    // The first line, when short, doubles as a charset name for the rest.
    const size_t eol = raw.find('\n');
    if (eol != std::string_view::npos && eol < 40)
        MailTextToUtf8(raw.substr(eol + 1), std::string(raw.substr(0, eol)));
    return 0;
}
