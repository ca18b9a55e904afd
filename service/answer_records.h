#pragma once
// The answer texts of "mo" and "report": records separated by CR LF, fields
// by ","; a record of fewer than five fields is dropped. Apart from the
// wrappers so they can be read without a connection.
#include "service/web_service_client.h"

#include <vector>

// True when the text holds records at all (not null, a bare "1" or a
// negative code).
bool AnswerHasRecords(const char* result);
// The received messages of a "mo" text, the message text URL-decoded.
std::vector<RECV_MSG> ParseMoRecords(const char* result);
// The delivery reports of a "report" text.
std::vector<RECV_REPORT> ParseReportRecords(const char* result);
