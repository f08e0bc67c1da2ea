#pragma once
// Finds the SQL Server instances that answer on the local network through the SQL Server Browser's UDP
// query (one byte 0x02 to port 1434, broadcast and loopback). Blocks for up to the time-out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"

QUILL_DECLARE_EXCEPTION(ESqlServerBrowser, Exception);

// Appends the instance names found within ATimeoutMs, sorted and without duplicates (ignoring case), to
// AList, whose lines stay. Raises ESqlServerBrowser when the network cannot be used at all.
void ListSqlServerInstances(std::vector<std::string>& AList, int ATimeoutMs);
// Adds the instance names of one answer datagram to ANames, a list kept sorted and free of duplicates
// (ignoring case). Anything that is not a well-formed answer is ignored.
void ParseSqlBrowserReply(std::string_view ADatagram, std::vector<std::string>& ANames);

namespace SqlServerBrowserDetail {
// ListSqlServerInstances with the request sent to the given IPv4 addresses, in order, on the given port
// (tests run a responder on loopback and send nowhere else).
void ListInstances(std::vector<std::string>& AList, int ATimeoutMs,
                   const std::vector<std::string>& AAddresses, uint16_t APort);
}  // namespace SqlServerBrowserDetail
