// The microblog client's JSON answers: the records of a timeline and of a
// comment list.
#include "channels/weibo_client.h"
#include "fuzz/fuzz_input.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    CWeiboClient::ParseRecords(json, "statuses");
    CWeiboClient::ParseRecords(json, "comments");
    return 0;
}
