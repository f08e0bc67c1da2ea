// Answers of every size arrive whole, byte for byte, over plain HTTP and over TLS 1.2 and 1.3, on
// connections kept alive and on ones closed after the answer; and a TLS connection makes its session only
// when the client speaks.
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <thread>

#include "platform/httpapi/ConnectionTable.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/RawTlsClient.h"

namespace {

using namespace httpapi;
using rawhttp::TRawConnection;
using rawhttp::TTlsConnection;

// Bytes that differ along the body, so that a piece lost, repeated or moved shows.
std::string BodyOf(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = char((i * 7 + i / 251) & 0xFF);
    return body;
}

std::string HeaderOf(const rawhttp::TAnswer& answer, const std::string& name) {
    for (const auto& [n, value] : answer.Headers)
        if (n == name) return value;
    return "";
}

enum class TTransport { Plain, Tls12, Tls13 };

const char* NameOf(TTransport transport) {
    return transport == TTransport::Plain ? "HTTP" : transport == TTransport::Tls12 ? "TLS 1.2" : "TLS 1.3";
}

// The engine on a plain port and a TLS port, one queue, answering "/size/N" with N bytes of BodyOf.
class AnswerDelivery : public ::testing::Test {
protected:
    void SetUp() override { Open(TLimits{}); }
    void Open(TLimits limits) {
        ASSERT_TRUE(FTls.Made());
        SetLimits(limits);
        ASSERT_EQ(FApi->Initialize(), NoError);
        ASSERT_EQ(FApi->CreateRequestQueue(FQueue), NoError);
        ASSERT_EQ(FApi->AddUrl(FQueue, "http://+:0/"), NoError);
        ASSERT_EQ(FApi->AddUrl(FQueue, "https://+:" + std::to_string(FTls.Port()) + "/"), NoError);
        FPlainPort = FApi->BoundPort(FQueue, "http://+:0/");
        FServer = std::thread([this] {
            TReceivedRequest request;
            while (FApi->ReceiveRequest(FQueue, request) == NoError) {
                TResponse response;
                response.Status = 200;
                response.Reason = "OK";
                response.Headers.emplace_back("Content-Type", "application/octet-stream");
                if (request.CookedPath.rfind("/size/", 0) == 0)
                    response.Body = BodyOf(std::stoul(request.CookedPath.substr(6)));
                FApi->SendResponse(FQueue, request.Id, response);
            }
        });
    }
    void TearDown() override {
        FApi->CancelReceive(FQueue);
        if (FServer.joinable()) FServer.join();
        FApi->CloseRequestQueue(FQueue);
        FApi->Terminate();
        SetLimits(TLimits{});
    }
    std::unique_ptr<TRawConnection> Connect(TTransport transport) {
        if (transport == TTransport::Plain) return std::make_unique<TRawConnection>(FPlainPort);
        auto tls = std::make_unique<TTlsConnection>(
            FTls.Port(), transport == TTransport::Tls12 ? TLS1_2_VERSION : TLS1_3_VERSION, FTls.CaFile());
        EXPECT_TRUE(tls->Ready()) << NameOf(transport);
        return tls;
    }

    rawhttp::TTlsPort FTls;
    std::shared_ptr<IHttpApi> FApi = SystemHttpApi();
    TQueueHandle FQueue = 0;
    int FPlainPort = 0;
    std::thread FServer;
};

constexpr size_t Sizes[] = {0, 1, 16383, 16384, 16385, 65536, 1048576};
constexpr TTransport Transports[] = {TTransport::Plain, TTransport::Tls12, TTransport::Tls13};

// On one kept connection per transport: each size as GET, HEAD and GET again in a row. The HEAD answer
// names the GET's length and brings no body (a body would be read as the next answer's head).
TEST_F(AnswerDelivery, EverySizeArrivesWholeOnAKeptConnection) {
    for (TTransport transport : Transports) {
        auto client = Connect(transport);
        for (size_t size : Sizes) {
            const std::string path = "/size/" + std::to_string(size);
            const std::string expected = BodyOf(size);
            for (const char* verb : {"GET", "HEAD", "GET"}) {
                const bool head = verb == std::string("HEAD");
                ASSERT_TRUE(client->Send(std::string(verb) + " " + path + " HTTP/1.1\r\nHost: h\r\n\r\n"));
                const rawhttp::TAnswer answer = client->ReadAnswer(head);
                ASSERT_TRUE(answer.Ok) << NameOf(transport) << " " << verb << " " << size;
                EXPECT_EQ(answer.Status, 200);
                EXPECT_EQ(HeaderOf(answer, "Content-Length"), std::to_string(size))
                    << NameOf(transport) << " " << verb;
                EXPECT_TRUE(answer.Body == (head ? "" : expected))
                    << NameOf(transport) << " " << verb << " " << size;
            }
        }
        // Nothing beyond the answers came: the next request's answer is its own.
        ASSERT_TRUE(client->Send("GET /size/3 HTTP/1.1\r\nHost: h\r\n\r\n"));
        EXPECT_EQ(client->ReadAnswer().Body, BodyOf(3)) << NameOf(transport);
    }
}

// A connection per size asks for the close: the whole body comes, then the server closes.
TEST_F(AnswerDelivery, EverySizeArrivesWholeBeforeTheConnectionCloses) {
    for (TTransport transport : Transports)
        for (size_t size : Sizes)
            for (const char* verb : {"GET", "HEAD"}) {
                const bool head = verb == std::string("HEAD");
                auto client = Connect(transport);
                ASSERT_TRUE(client->Send(std::string(verb) + " /size/" + std::to_string(size) +
                                         " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
                const rawhttp::TAnswer answer = client->ReadAnswer(head);
                ASSERT_TRUE(answer.Ok) << NameOf(transport) << " " << verb << " " << size;
                EXPECT_EQ(HeaderOf(answer, "Connection"), "close");
                EXPECT_EQ(HeaderOf(answer, "Content-Length"), std::to_string(size));
                EXPECT_TRUE(answer.Body == (head ? "" : BodyOf(size)))
                    << NameOf(transport) << " " << verb << " " << size;
                EXPECT_TRUE(client->ClosedByServer()) << NameOf(transport) << " " << verb << " " << size;
            }
}

bool StillOpen(TRawConnection& connection) {
    pollfd fd{connection.Fd(), POLLIN | POLLRDHUP, 0};
    return poll(&fd, 1, 200) == 0;
}

// A budget just short of a TLS connection and two plain ones: two silent TLS connections fit beside a
// third, because they hold no session; when the third shakes hands, its session takes the room of the
// one idle longest.
class ConnectionBudget : public AnswerDelivery {
protected:
    void SetUp() override {
        TLimits limits;
        limits.IoThreads = 1;  // connections join the table in the order they were accepted
        limits.MaxConnectionBytes = TlsConnectionBytes + 2 * PlainConnectionBytes - 1;
        Open(limits);
    }
};

TEST_F(ConnectionBudget, SilentTlsConnectionsHoldNoSessionAndTheIdleLongestMakesRoomForOne) {
    TRawConnection first(FTls.Port()), second(FTls.Port());
    EXPECT_TRUE(StillOpen(first));
    EXPECT_TRUE(StillOpen(second));
    auto speaking = Connect(TTransport::Tls13);
    ASSERT_TRUE(speaking->Send("GET /size/5 HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(speaking->ReadAnswer().Body, BodyOf(5));
    EXPECT_TRUE(first.ClosedByServer());
    EXPECT_TRUE(StillOpen(second));

    // At the budget a new connection takes the room of the one idle longest too, as at the cap.
    TRawConnection plain(FPlainPort);
    ASSERT_TRUE(plain.Send("GET /size/1 HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(plain.ReadAnswer().Body, BodyOf(1));
    EXPECT_TRUE(second.ClosedByServer());
    EXPECT_TRUE(StillOpen(*speaking));
}

}  // namespace
