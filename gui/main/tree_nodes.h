#pragma once
// The fixed node codes of the main window's group tree: groups are their
// GroupID, below kFirstFixedNode; 0 is the contacts node.
#include <QtGlobal>

namespace node {
constexpr qint64 Contacts = 0;
constexpr qint64 kFirstFixedNode = 999999999;
constexpr qint64 Sms = 1000000000;
constexpr qint64 Received = 1000000004;
constexpr qint64 Survey = 1000000005;
constexpr qint64 Tasks = 1000001000;
constexpr qint64 Fax = 1000002000;
constexpr qint64 Email = 1000003000;
constexpr qint64 Mms = 1000004000;
constexpr qint64 Voice = 1000005000;
constexpr qint64 NetManagement = 1000006000;
constexpr qint64 NetMessages = 1000007000;
} // namespace node
