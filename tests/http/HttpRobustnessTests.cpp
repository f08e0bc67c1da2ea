/*
 * Robustness tests against a real server started for each test on a system-chosen port, driven
 * with raw bytes through TRawConnection or with curl. The fixture gives the server a root prefix
 * and the recorder's handler. The recorder counts the requests that reach the handler, which lets
 * the tests show that malformed, partial or smuggled input never gets there. Cases cover many idle
 * and slow connections, broken framing, pipelining, HTTP/1.0 keep-alive and Expect: 100-continue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "http/ServerTestSupport.h"
#include "http/uHuxHttpSys.h"

namespace {

using namespace servertest;
using rawhttp::TRawConnection;

class RobustnessTest : public ::testing::Test {
protected:
    // Port 0 in the prefix leaves the choice of port to the system, so BoundPort is read only
    // after Start has bound it.
    void SetUp() override {
        FServer =
            std::make_unique<THuxHttpSysServer>(std::vector<std::string>{"http://+:0/"}, FRecorder.Handler());
        FServer->Start();
        FPort = FServer->BoundPort();
    }

    // Declared before FServer, so it is destroyed after the server that holds its handler.
    TRecorder FRecorder;
    std::unique_ptr<THuxHttpSysServer> FServer;
    int FPort = 0;
};

// 200 silent connections, 50 connections that announce 100 body bytes but send only 9, and one cut
// off inside the header must not hold up a normal request. A count of 1 shows that none of the
// partial requests reached the handler.
TEST_F(RobustnessTest, NormalRequestIsAnsweredWhileManyConnectionsIdleOrCrawl) {
    std::vector<std::unique_ptr<TRawConnection>> idle, slow;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<TRawConnection>(FPort));
        ASSERT_TRUE(idle.back()->Connected());
    }
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<TRawConnection>(FPort));
        slow.back()->Send("POST /slow HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nonly part");
    }
    slow.push_back(std::make_unique<TRawConnection>(FPort));
    slow.back()->Send("GET /crawling HTTP/1.1\r\nHo");

    TCurlAnswer answer = CurlRequest(Url(FPort, "/normal"));
    EXPECT_EQ(answer.Code, CURLE_OK);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(FRecorder.Count(), 1u);

    // The waiting connections were kept and still work.
    idle.front()->Send("GET /late HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(idle.front()->ReadAnswer().Status, 200);
    // The 9 bytes of "only part" plus these 91 make up the declared 100, so the request completes
    // and reaches the handler with its full body.
    slow.front()->Send(std::string(91, 'x'));
    EXPECT_EQ(slow.front()->ReadAnswer().Status, 200);
    EXPECT_EQ(FRecorder.Last().Body.size(), 100u);
}

// Each input is sent and the send side is shut down. The answer must be either a status line or
// nothing at all, the handler is never called, and the server still answers a normal request
// afterwards.
TEST_F(RobustnessTest, MalformedRequestsAreAnsweredOrClosedAndNeverReachTheHandler) {
    struct Case {
        std::string Request;
        int Status;  // 0: the connection is just closed
    } cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET /x HTTP/1.2\r\nHost: h\r\n\r\n", 400},
        {"GET /x HTTP/2.0\r\nHost: h\r\n\r\n", 400},
        {"GET /x HTTP/1.1\r\n\r\n", 400},  // no Host
        {"GET /x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"GET noslash HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET /a%zz HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET /a%00b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET /a%C3%28 HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nBad Header: x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcde", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        // A body whose length a coding other than a final "chunked" hides must not become a request.
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: "
         "h\r\n\r\n",
         400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: identity\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding:\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: h\r\n\r\n",
         400},
        // A chunk-size line or trailer that never ends may not grow the buffer without bound.
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(300000, 'e'),
         400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: " +
             std::string(300000, 't'),
         400},
        {"GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\ntruncated", 0},
        {"GET / HTTP/1.1\r\nHost: h\r\n", 0},
    };
    for (const auto& c : cases) {
        TRawConnection client(FPort);
        client.Send(c.Request);
        // Ending the input lets the incomplete cases be closed rather than waiting for more bytes,
        // and ReadAll returns once the server closes.
        client.ShutdownSend();
        std::string all = client.ReadAll();
        // Twelve characters hold exactly "HTTP/1.1 " plus the three-digit status.
        if (c.Status)
            EXPECT_EQ(all.substr(0, 12), "HTTP/1.1 " + std::to_string(c.Status)) << c.Request.substr(0, 60);
        else
            EXPECT_EQ(all, "") << c.Request.substr(0, 60);
    }
    EXPECT_EQ(FRecorder.Count(), 0u);
    EXPECT_EQ(CurlRequest(Url(FPort, "/still")).Status, 200);
}

// Four requests in one write use Content-Length, no body (HEAD) and chunked framing. Each must be
// parsed right after the previous one and answered in the order sent, and the reply echoes the
// path as its body.
TEST_F(RobustnessTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    FRecorder.Reply = [](const THuxHttpRequest& r) { return JsonResponse(200, r.Path); };
    TRawConnection client(FPort);
    client.Send(
        "GET /one HTTP/1.1\r\nHost: h\r\n\r\nPOST /two HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"
        "HEAD /three HTTP/1.1\r\nHost: h\r\n\r\n"
        "POST /four HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nxyz\r\n0\r\n\r\n");
    EXPECT_EQ(client.ReadAnswer().Body, "/one");
    EXPECT_EQ(client.ReadAnswer().Body, "/two");
    // A HEAD answer carries no body in HTTP, so it is read with the flag set and only its status
    // is checked.
    rawhttp::TAnswer head = client.ReadAnswer(true);
    EXPECT_EQ(head.Status, 200);
    EXPECT_EQ(client.ReadAnswer().Body, "/four");
    // The chunked body "3\r\nxyz\r\n0\r\n\r\n" reaches the handler decoded to "xyz".
    EXPECT_EQ(BodyText(FRecorder.Last()), "xyz");
}

// HTTP/1.0 needs no Host header. Without a Connection header, the answer says "close" and the
// server closes the connection. When keep-alive is asked for, it is echoed and the connection
// stays open, so a later request on it is still served.
TEST_F(RobustnessTest, Http10ClosesUnlessAskedToKeepAlive) {
    TRawConnection once(FPort);
    once.Send("GET /a HTTP/1.0\r\n\r\n");
    rawhttp::TAnswer answer = once.ReadAnswer();
    EXPECT_EQ(answer.Status, 200);
    EXPECT_NE(answer.Head.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(once.ClosedByServer());

    TRawConnection kept(FPort);
    kept.Send("GET /b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    answer = kept.ReadAnswer();
    EXPECT_NE(answer.Head.find("Connection: keep-alive"), std::string::npos);
    kept.Send("GET /c HTTP/1.0\r\n\r\n");
    EXPECT_EQ(kept.ReadAnswer().Status, 200);
    EXPECT_EQ(FRecorder.Last().Path, "/c");
}

// The interim 100 must arrive before the client sends any body bytes. Only then are the five bytes
// sent, and the request reaches the handler with its body and the PUT method.
TEST_F(RobustnessTest, ExpectContinueIsAnsweredBeforeTheBody) {
    TRawConnection client(FPort);
    client.Send("PUT /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    rawhttp::TAnswer interim = client.ReadAnswer();
    EXPECT_EQ(interim.Status, 100);
    client.Send("hello");
    EXPECT_EQ(client.ReadAnswer().Status, 200);
    EXPECT_EQ(BodyText(FRecorder.Last()), "hello");
    EXPECT_EQ(FRecorder.Last().Method, "PUT");
}

}  // namespace
