// The service's answer as it arrives: the HTTP answer and its SOAP envelope
// read through the client's receive path, with the connection replaced by
// the input. The first byte chooses the call: "report" through the client's
// wrapper (records parsed), or "mo" through the generated call.
#include "core/paths.h"
#include "fuzz/fuzz_input.h"
#include "service/answer_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Wire {
    const char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};
Wire g_wire;

SOAP_SOCKET OpenInput(struct soap*, const char*, const char*, int) {
    g_wire.at = 0;
    // A descriptor of its own, so whatever the runtime does with it touches no peer.
    return ::open("/dev/null", O_RDWR | O_CLOEXEC);
}

int CloseInput(struct soap*, SOAP_SOCKET fd) {
    return ::close(fd) == 0 ? SOAP_OK : SOAP_EOF;
}

int ShutdownInput(struct soap*, SOAP_SOCKET, int) {
    return SOAP_OK;
}

int DropRequest(struct soap*, const char*, size_t) {
    return SOAP_OK;
}

size_t ReadInput(struct soap*, char* buffer, size_t length) {
    const size_t n = std::min(length, g_wire.size - g_wire.at);
    std::memcpy(buffer, g_wire.data + g_wire.at, n);
    g_wire.at += n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const bool folder = (SetAppDirectory(FuzzFolder()), true);
    (void)folder;
    g_wire = Wire{reinterpret_cast<const char*>(data + 1), size - 1, 0};

    CWebServiceClient client(QStringLiteral("SN-0001"), QStringLiteral("secret"));
    const std::string endpoint = "http://127.0.0.1:9/webservice.asmx";
    client.SetEndpoint(endpoint.c_str());
    struct soap& soap = client.proxy();
    soap.fopen = OpenInput;
    soap.fclosesocket = CloseInput;
    soap.fshutdownsocket = ShutdownInput;
    soap.fsend = DropRequest;
    soap.frecv = ReadInput;

    if (data[0] % 2 == 0) {
        std::vector<RECV_REPORT> reports;
        client.GetReport(reports);
    } else {
        _ns1__mo request;
        _ns1__moResponse response;
        if (client.proxy().mo(endpoint.c_str(), "http://ns.corvelane.invalid/mo", &request, response) ==
                SOAP_OK &&
            AnswerHasRecords(response.moResult))
            ParseMoRecords(response.moResult);
        soap_destroy(&soap);
        soap_end(&soap);
        soap_closesock(&soap);
    }
    return 0;
}
