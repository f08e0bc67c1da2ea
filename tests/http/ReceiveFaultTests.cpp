/*
 * Checks that the server's receive loop survives an error code it does not expect.
 * TFailingReceives passes each call of the HTTP layer through to the system one, except that its
 * first receives return 1450 instead. The test gives it to a server on port 0, sends one request
 * afterwards, and expects that request answered, the server still active, and the error written to
 * a log in a temporary folder.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/FileUtils.h"
#include "foundation/uLogger.h"
#include "http/ServerTestSupport.h"
#include "http/uHuxHttpSys.h"

namespace {

using namespace servertest;

// The process's HTTP layer, except that the first receives fail with an unexpected code.
class TFailingReceives : public httpapi::IHttpApi {
public:
    explicit TFailingReceives(int failures) : FFailures(failures) {}
    uint32_t Initialize() override { return FReal->Initialize(); }
    void Terminate() override { FReal->Terminate(); }
    uint32_t CreateRequestQueue(httpapi::TQueueHandle& q) override { return FReal->CreateRequestQueue(q); }
    void CloseRequestQueue(httpapi::TQueueHandle q) override { FReal->CloseRequestQueue(q); }
    uint32_t AddUrl(httpapi::TQueueHandle q, const std::string& p) override { return FReal->AddUrl(q, p); }
    uint32_t RemoveUrl(httpapi::TQueueHandle q, const std::string& p) override {
        return FReal->RemoveUrl(q, p);
    }
    uint32_t ReceiveRequest(httpapi::TQueueHandle q, httpapi::TReceivedRequest& r) override {
        // Post-decrement: with 2, the first two calls see 2 and 1 and fail, and every later call
        // reaches the real layer. Being atomic keeps the count exact if receives run on more than
        // one thread.
        if (FFailures-- > 0) return 1450;
        return FReal->ReceiveRequest(q, r);
    }
    void CancelReceive(httpapi::TQueueHandle q) override { FReal->CancelReceive(q); }
    uint32_t ReceiveEntityBody(httpapi::TQueueHandle q, uint64_t id, char* b, size_t s, size_t& n) override {
        return FReal->ReceiveEntityBody(q, id, b, s, n);
    }
    uint32_t SendResponse(httpapi::TQueueHandle q, uint64_t id, const httpapi::TResponse& r) override {
        return FReal->SendResponse(q, id, r);
    }
    int BoundPort(httpapi::TQueueHandle q, const std::string& p) override { return FReal->BoundPort(q, p); }

private:
    std::shared_ptr<httpapi::IHttpApi> FReal = httpapi::SystemHttpApi();
    std::atomic<int> FFailures;
};

TEST(ReceiveFault, UnexpectedReceiveErrorIsLoggedAndTheLoopGoesOn) {
    TTempFolder logs;
    SetLogFolder(logs.Path());
    TRecorder recorder;
    // Port 0 lets the system pick the port, and BoundPort reports which one it chose.
    THuxHttpSysServer server({"http://+:0/"}, recorder.Handler(), std::make_shared<TFailingReceives>(2));
    server.Start();
    TCurlAnswer answer = CurlRequest(Url(server.BoundPort(), "/after-fault"));
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(recorder.Last().Path, "/after-fault");
    EXPECT_TRUE(server.Active());
    server.Stop();
    std::string log = ReadFileBytes(LogFileName());
    // The request only got through after the two failed receives, and the log must hold the error
    // line for them.
    EXPECT_NE(log.find("Serwer HTTP - nieoczekiwany błąd odbioru żądania: "), std::string::npos) << log;
    // Undoes SetLogFolder before the logs folder is removed at the end of the scope.
    ResetLogSettings();
}

}  // namespace
