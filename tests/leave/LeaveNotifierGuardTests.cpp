/*
 * Checks the Safe* free functions that wrap an ILeaveNotifier: each reaches its own operation with
 * the request and deciders it was given, a thrown ELeaveRequestError or Exception is written to
 * the log once as a "[BŁĄD]" line naming the event word and the request number and the call then
 * returns, a null notifier does nothing, and a std::runtime_error passes through without a log
 * line. TFakeNotifier records the last operation as "name number decider-count" and then runs its
 * Raise callback, which tests set to throw. The fixture sends the log to a temporary folder with
 * database logging off, so the file holds only what the wrappers write.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/uLogger.h"
#include "leave/uLeaveServices.h"
#include "platform/db/TempDb.h"

namespace {

using testing::HasSubstr;

// Records which operation was called and raises what it is told to.
class TFakeNotifier : public ILeaveNotifier {
public:
    std::string Called;
    // A no-op by default, so calls succeed until a test sets a throwing callback.
    std::function<void()> Raise = [] {};

    void RequestSubmitted(const TLeaveRequest& r, const TLeaveDeciders& d) override {
        Note("submitted", r, d);
    }
    void RequestUrgent(const TLeaveRequest& r, const TLeaveDeciders& d) override { Note("urgent", r, d); }
    void RequestsForwarded(const TLeaveDecider&, const TLeaveRequests&) override {
        // Forwarding takes different arguments from the other operations, so it records an empty
        // request and no deciders; no guarded call in the table reaches it.
        Note("forwarded", {}, {});
    }
    void RequestDecided(const TLeaveRequest& r) override { Note("decided", r, {}); }
    void RequestWithdrawn(const TLeaveRequest& r, const TLeaveDeciders& d) override {
        Note("withdrawn", r, d);
    }
    void RequestCancelled(const TLeaveRequest& r) override { Note("cancelled", r, {}); }

private:
    // Called is set before Raise runs, so the operation is recorded even when the call then
    // throws.
    void Note(const std::string& what, const TLeaveRequest& r, const TLeaveDeciders& d) {
        Called = what + " " + r.Number + " " + std::to_string(d.size());
        Raise();
    }
};

class LeaveNotifierGuard : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFolder(Folder.Path);
        // With database logging off, the log file is the only place the wrappers' lines can go,
        // which is what Log reads.
        SetLogToDatabase(false);
        Request.Number = "WU/1/2025";
        // Two deciders make the count in Called read 2 for the operations that receive them.
        Deciders = {TLeaveDecider::Make(5, ldrSupervisor, 0), TLeaveDecider::Make(6, ldrHr, 0)};
    }
    // Log settings are restored so that other tests do not write into this test's temporary
    // folder.
    void TearDown() override { ResetLogSettings(); }

    std::string Log() const {
        // Binary mode keeps the "\r\n" line ends that the expected log lines contain.
        std::ifstream file(LogFileName(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TTempFolder Folder;
    std::shared_ptr<TFakeNotifier> Notifier = std::make_shared<TFakeNotifier>();
    TLeaveRequest Request =
        TLeaveRequest::Make(1, 2, akLeave, EncodeDate(2025, 7, 1), EncodeDate(2025, 7, 2));
    TLeaveDeciders Deciders;
};

struct TGuardedCall {
    const char* operation;
    const char* eventWord;
    std::function<void(const std::shared_ptr<ILeaveNotifier>&, const TLeaveRequest&, const TLeaveDeciders&)>
        call;
};

// Decided and cancelled expect a count of 0 because their wrappers pass no deciders and Note
// receives an empty list.
const TGuardedCall GuardedCalls[] = {
    {"submitted WU/1/2025 2", "złożenie",
     [](const auto& n, const auto& r, const auto& d) { SafeRequestSubmitted(n, r, d); }},
    {"urgent WU/1/2025 2", "wniosek pilny",
     [](const auto& n, const auto& r, const auto& d) { SafeRequestUrgent(n, r, d); }},
    {"decided WU/1/2025 0", "decyzja",
     [](const auto& n, const auto& r, const auto&) { SafeRequestDecided(n, r); }},
    {"withdrawn WU/1/2025 2", "wycofanie",
     [](const auto& n, const auto& r, const auto& d) { SafeRequestWithdrawn(n, r, d); }},
    {"cancelled WU/1/2025 0", "anulowanie",
     [](const auto& n, const auto& r, const auto&) { SafeRequestCancelled(n, r); }},
};

TEST_F(LeaveNotifierGuard, EachCallReachesItsOperationAndLogsNothingWhenItSucceeds) {
    for (const TGuardedCall& c : GuardedCalls) {
        SCOPED_TRACE(c.eventWord);
        Notifier->Called.clear();
        c.call(Notifier, Request, Deciders);
        EXPECT_EQ(Notifier->Called, c.operation);
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(LeaveNotifierGuard, AFailingNotificationIsLoggedOnceWithItsEventAndTheCallReturns) {
    Notifier->Raise = [] { throw ELeaveRequestError("X"); };
    SafeRequestDecided(Notifier, Request);
    const std::string log = Log();
    EXPECT_THAT(
        log,
        HasSubstr(" [BŁĄD] Wnioski urlopowe - powiadomienie „decyzja” (WU/1/2025) nie powiodło się: X\r\n"));
    // The first and the last position of "[BŁĄD]" are equal only when the marker occurs exactly
    // once.
    EXPECT_EQ(log.find("[BŁĄD]"), log.rfind("[BŁĄD]"));

    for (const TGuardedCall& c : GuardedCalls) {
        SCOPED_TRACE(c.eventWord);
        c.call(Notifier, Request, Deciders);
        // The log accumulates across iterations, so each check finds the line written for its own
        // event word within the whole file.
        EXPECT_THAT(Log(), HasSubstr(std::string("powiadomienie „") + c.eventWord +
                                     "” (WU/1/2025) nie powiodło się: X"));
    }
}

TEST_F(LeaveNotifierGuard, ARequestWithoutNumberIsNamedNew) {
    Notifier->Raise = [] { throw Exception("serwer poczty nie odpowiada"); };
    // A number that is blank after trimming is shown as "(nowy)", which sits inside the line's own
    // parentheses and gives "((nowy))".
    Request.Number = " ";
    SafeRequestSubmitted(Notifier, Request, Deciders);
    EXPECT_THAT(Log(),
                HasSubstr("powiadomienie „złożenie” ((nowy)) nie powiodło się: serwer poczty nie odpowiada"));
}

TEST_F(LeaveNotifierGuard, NoNotifierDoesNothing) {
    // Every wrapper is called with nullptr and must neither throw nor write a log line.
    for (const TGuardedCall& c : GuardedCalls) c.call(nullptr, Request, Deciders);
    EXPECT_EQ(Log(), "");
}

TEST_F(LeaveNotifierGuard, AnErrorThatIsNotOursPassesThrough) {
    Notifier->Raise = [] { throw std::runtime_error("bad_alloc-like"); };
    // A std::runtime_error escapes the wrapper and leaves no log line.
    EXPECT_THROW(SafeRequestCancelled(Notifier, Request), std::runtime_error);
    EXPECT_EQ(Log(), "");
}

}  // namespace
