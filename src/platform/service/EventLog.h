#pragma once
// The system log in place of the Windows event log: facility daemon, identifier = the source name.
#include <functional>
#include <string>

namespace service {

// Writes one error entry under ASource. Never raises.
void ReportEventError(const std::string& ASource, const std::string& AText);

// For tests: receives the entries in place of the system log; empty puts the system log back.
using TEventLogSink = std::function<void(const std::string& ASource, const std::string& AText)>;
void SetEventLogSinkForTests(TEventLogSink ASink);

}  // namespace service
