#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/RawHttpClient.h"

namespace {

using namespace httpapi;
using rawhttp::TRawConnection;

// The engine with small limits, one queue and its first prefix on a free port. The waits for a header
// and a body keep their defaults, which no request of a test outlasts however loaded the machine;
// HttpLayerWaitTest shortens them for the tests of the waits themselves.
class HttpLayerTest : public ::testing::Test {
protected:
    // Called in SetUp before SetLimits and Initialize, so an override changes the limits the
    // engine starts with; the base keeps the default waits.
    virtual void SetWaits(TLimits&) {}
    void SetUp() override {
        TLimits limits;
        limits.QueueCapacity = 2;
        limits.FirstBodyChunk = 10;
        SetWaits(limits);
        SetLimits(limits);
        ASSERT_EQ(FApi->Initialize(), NoError);
        ASSERT_EQ(FApi->CreateRequestQueue(FQueue), NoError);
        ASSERT_EQ(FApi->AddUrl(FQueue, "http://+:0/api/"), NoError);
        // Port 0 in the prefix lets the system choose a free port, and BoundPort reports the one
        // taken so the raw clients can connect to it.
        FPort = FApi->BoundPort(FQueue, "http://+:0/api/");
        ASSERT_GT(FPort, 0);
    }
    void TearDown() override {
        // The queue is closed before Terminate, the reverse of the order SetUp made them in.
        FApi->CloseRequestQueue(FQueue);
        FApi->Terminate();
    }
    TResponse Ok(const std::string& body) {
        TResponse response;
        response.Status = 200;
        response.Reason = "OK";
        response.Body = body;
        return response;
    }
    // Answers every request of `queue` with `label` until the queue is cancelled.
    std::thread Serve(TQueueHandle queue, std::string label) {
        // The thread captures the queue handle and label by value and stops at the first result
        // other than NoError, such as after CancelReceive; the caller must cancel the queue and
        // join the thread.
        return std::thread([this, queue, label] {
            TReceivedRequest request;
            while (FApi->ReceiveRequest(queue, request) == NoError)
                FApi->SendResponse(queue, request.Id, Ok(label));
        });
    }

    std::shared_ptr<IHttpApi> FApi = SystemHttpApi();
    TQueueHandle FQueue = 0;
    int FPort = 0;
};

// Three requests for a queue of two: the one answered at once was refused, so the other two wait. Returns
// the index of the refused one.
int FillQueue(rawhttp::TRawConnection* (&clients)[3]) {
    // All three requests are sent before any is received, so with QueueCapacity 2 one of them
    // finds the queue full; which one depends on arrival order, hence the poll.
    for (auto* client : clients) client->Send("GET /api/x HTTP/1.1\r\nHost: h\r\n\r\n");
    pollfd fds[3];
    for (int i = 0; i < 3; ++i) fds[i] = {clients[i]->Fd(), POLLIN, 0};
    EXPECT_EQ(poll(fds, 3, 30000), 1);  // only the refused one hears anything before a receive
    // The first socket with any event is taken as the refused one.
    int refused = fds[0].revents ? 0 : fds[1].revents ? 1 : 2;
    EXPECT_EQ(clients[refused]->ReadAnswer().Status, 503);
    EXPECT_TRUE(clients[refused]->ClosedByServer());
    return refused;
}

TEST_F(HttpLayerTest, FullQueueIsAnsweredUnavailable) {
    TRawConnection a(FPort), b(FPort), c(FPort);
    TRawConnection* clients[] = {&a, &b, &c};
    // Two receives empty the queue, and each answer goes to the connection whose request it was.
    int refused = FillQueue(clients);
    for (int i = 0; i < 2; ++i) {
        TReceivedRequest request;
        ASSERT_EQ(FApi->ReceiveRequest(FQueue, request), NoError);
        EXPECT_EQ(FApi->SendResponse(FQueue, request.Id, Ok("served")), NoError);
    }
    for (int i = 0; i < 3; ++i) {
        if (i == refused) continue;
        EXPECT_EQ(clients[i]->ReadAnswer().Body, "served");
    }
}

TEST_F(HttpLayerTest, ClosingTheQueueAnswersWhatWaitsAndWhatIsInProgress) {
    TRawConnection a(FPort), b(FPort), c(FPort);
    TRawConnection* clients[] = {&a, &b, &c};
    int refused = FillQueue(clients);
    TReceivedRequest request;
    // After this receive, one request is being served and the other still waits, so the close has
    // to answer both.
    ASSERT_EQ(FApi->ReceiveRequest(FQueue, request), NoError);  // one in progress, one waiting
    FApi->CloseRequestQueue(FQueue);
    for (int i = 0; i < 3; ++i) {
        if (i == refused) continue;
        EXPECT_EQ(clients[i]->ReadAnswer().Status, 503);
    }
    // Once the queue is closed its handle is refused, even for a request that was received before
    // the close.
    EXPECT_EQ(FApi->SendResponse(FQueue, request.Id, Ok("late")), ErrorInvalidHandle);
    EXPECT_EQ(FApi->ReceiveRequest(FQueue, request), ErrorInvalidHandle);
}

TEST_F(HttpLayerTest, CancelledReceiveReturnsAborted) {
    // The cancel may run before or after ReceiveRequest starts to wait, and the test expects
    // ErrorOperationAborted either way.
    std::thread canceller([&] { FApi->CancelReceive(FQueue); });
    TReceivedRequest request;
    EXPECT_EQ(FApi->ReceiveRequest(FQueue, request), ErrorOperationAborted);
    canceller.join();
}

class HttpLayerWaitTest : public HttpLayerTest {
protected:
    void SetWaits(TLimits& ALimits) override {
        // One-second waits, so a connection that outstays them is closed quickly.
        ALimits.HeaderWaitSeconds = 1;
        ALimits.EntityBodySeconds = 1;
    }
};

TEST_F(HttpLayerWaitTest, IdleAndSlowConnectionsAreClosedAfterTheHeaderWait) {
    TRawConnection idle(FPort), slow(FPort);
    // One connection sends nothing and the other stops partway through a header; both must be
    // closed once the header wait passes.
    slow.Send("GET /api/x HTTP/1.1\r\nHo");
    EXPECT_TRUE(idle.ClosedByServer());
    EXPECT_TRUE(slow.ClosedByServer());
}

// A body that keeps arriving a byte at a time is still bound by the body wait as a whole.
TEST_F(HttpLayerWaitTest, BodySentByteByByteIsCutOffByTheBodyWait) {
    TRawConnection client(FPort);
    client.Send("POST /api/drip HTTP/1.1\r\nHost: h\r\nContent-Length: 200\r\n\r\n");
    bool closed = false;
    // At most 199 of the 200 announced bytes are sent, 100 ms apart, which is about 20 s in all.
    // Only the one-second body wait can close the connection before then.
    for (int sent = 0; sent < 199 && !closed; ++sent) {  // never the whole body: only the wait can end it
        client.Send("x");
        pollfd fd{client.Fd(), POLLIN, 0};
        closed = poll(&fd, 1, 100) == 1 && client.ClosedByServer();
    }
    EXPECT_TRUE(closed);
}

TEST_F(HttpLayerTest, BodyBeyondTheFirstChunkIsReadInPieces) {
    TRawConnection client(FPort);
    // Twenty-five body bytes with FirstBodyChunk 10: the request carries "0123456789" and sets
    // MoreEntityBody. The 8-byte buffer then gets "abcdefgh", and the last seven bytes come with
    // ErrorHandleEof.
    client.Send("POST /api/b HTTP/1.1\r\nHost: h\r\nContent-Length: 25\r\n\r\n0123456789abcdefghijklmno");
    TReceivedRequest request;
    ASSERT_EQ(FApi->ReceiveRequest(FQueue, request), NoError);
    EXPECT_EQ(request.EntityBody, "0123456789");
    EXPECT_TRUE(request.MoreEntityBody);
    char buffer[8];
    size_t read = 0;
    EXPECT_EQ(FApi->ReceiveEntityBody(FQueue, request.Id, buffer, sizeof buffer, read), NoError);
    EXPECT_EQ(std::string(buffer, read), "abcdefgh");
    EXPECT_EQ(FApi->ReceiveEntityBody(FQueue, request.Id, buffer, sizeof buffer, read), ErrorHandleEof);
    EXPECT_EQ(std::string(buffer, read), "ijklmno");
    // An empty answer still carries a Date header and an explicit Content-Length of 0.
    EXPECT_EQ(FApi->SendResponse(FQueue, request.Id, Ok("")), NoError);
    rawhttp::TAnswer answer = client.ReadAnswer();
    EXPECT_EQ(answer.Status, 200);
    EXPECT_NE(answer.Head.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(answer.Head.find("\r\nContent-Length: 0\r\n"), std::string::npos);
}

TEST_F(HttpLayerTest, HostsAreMatchedByTheirHeaderOrAbsoluteTarget) {
    const std::string port = std::to_string(FPort);
    TQueueHandle named = 0, weak = 0;
    ASSERT_EQ(FApi->CreateRequestQueue(named), NoError);
    ASSERT_EQ(FApi->CreateRequestQueue(weak), NoError);
    ASSERT_EQ(FApi->AddUrl(named, "http://quill.test:" + port + "/"), NoError);
    ASSERT_EQ(FApi->AddUrl(weak, "http://*:" + port + "/"), NoError);
    // Adding the same prefix twice is refused, and so is an https prefix on the port already
    // serving plain http.
    EXPECT_EQ(FApi->AddUrl(weak, "http://*:" + port + "/"), ErrorAlreadyExists);
    EXPECT_EQ(FApi->AddUrl(weak, "https://+:" + port + "/tls/"), ErrorAlreadyExists);
    // A prefix that belongs to another queue is not found through this one.
    EXPECT_EQ(FApi->RemoveUrl(weak, "http://+:0/api/"), ErrorNotFound);
    std::thread servers[] = {Serve(FQueue, "strong"), Serve(named, "named"), Serve(weak, "weak")};

    // The host is compared ignoring case, and an absolute target wins over the Host header. An
    // unknown host falls to the "*" prefix, and a path under /api/ goes to the "+" prefix of the
    // fixture's queue.
    struct Case {
        std::string Request;
        const char* Expected;
    } cases[] = {
        {"GET /x HTTP/1.1\r\nHost: QUILL.test:" + port + "\r\n\r\n", "named"},
        {"GET /x HTTP/1.1\r\nHost: other\r\n\r\n", "weak"},
        {"GET http://quill.test:" + port + "/x HTTP/1.1\r\nHost: other\r\n\r\n", "named"},
        {"GET /api/x HTTP/1.1\r\nHost: quill.test\r\n\r\n", "strong"},
    };
    for (const auto& c : cases) {
        TRawConnection client(FPort);
        client.Send(c.Request);
        EXPECT_EQ(client.ReadAnswer().Body, c.Expected) << c.Request;
    }
    // Cancelling each queue ends its Serve loop, so the joins return; the extra queues are closed
    // only after their threads are done.
    for (TQueueHandle queue : {FQueue, named, weak}) FApi->CancelReceive(queue);
    for (auto& server : servers) server.join();
    FApi->CloseRequestQueue(named);
    FApi->CloseRequestQueue(weak);
}

}  // namespace
