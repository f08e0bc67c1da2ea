#include "platform/service/EventLog.h"

#include <syslog.h>

#include <mutex>

namespace service {
namespace {

std::mutex SinkLock;
TEventLogSink Sink;

}  // namespace

void ReportEventError(const std::string& ASource, const std::string& AText) {
    {
        std::lock_guard<std::mutex> guard(SinkLock);
        if (Sink) {
            Sink(ASource, AText);
            return;
        }
    }
    // syslog keeps the identifier pointer until closelog, so the call stays within its lifetime.
    openlog(ASource.c_str(), LOG_PID, LOG_DAEMON);
    syslog(LOG_ERR, "%s", AText.c_str());
    closelog();
}

void SetEventLogSinkForTests(TEventLogSink ASink) {
    std::lock_guard<std::mutex> guard(SinkLock);
    Sink = std::move(ASink);
}

}  // namespace service
