// Answers of every size arrive whole, byte for byte, over plain HTTP and over TLS 1.2 and 1.3, on
// connections kept alive and on ones closed after the answer; a TLS connection makes its session only
// when the client speaks; and TLS holds as clients put it on the wire: records split at every byte, the
// client's last flight and its requests in one send, keys updated, a renegotiation asked for, a stall.
#include <gtest/gtest.h>
#include <poll.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/httpapi/ClientHellos.h"
#include "platform/httpapi/ConnectionTable.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/RawTlsClient.h"
#include "platform/httpapi/TlsStream.h"

namespace {

using namespace httpapi;
using rawhttp::TPumpedTls;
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
    std::unique_ptr<TPumpedTls> Pumped(int version, bool byteAtATime, int timeoutSeconds = 30) {
        return std::make_unique<TPumpedTls>(FTls.Port(), version, FTls.CaFile(), byteAtATime, timeoutSeconds);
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

// Holds the completions of request reads from when it is made until Release; those after pass at once.
class TReadHold {
public:
    TReadHold() {
        SetRequestReadSeam([this](std::function<void()> proceed) {
            {
                std::lock_guard lock(FMutex);
                if (!FReleased) {
                    FHeld.push_back(std::move(proceed));
                    FChanged.notify_all();
                    return;
                }
            }
            proceed();
        });
    }
    ~TReadHold() {
        Release();
        SetRequestReadSeam(nullptr);
    }
    void WaitUntilHeld(size_t count) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FHeld.size() >= count; });
    }
    void Release() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(FMutex);
            FReleased = true;
            held.swap(FHeld);
        }
        for (auto& proceed : held) proceed();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::function<void()>> FHeld;
    bool FReleased = false;
};

// A stop that comes between the read of a request on a kept connection and its handling (the read's
// completion held until the stop has shut the connections down and closed the queue) still answers it:
// 503, and the connection ends.
TEST_F(AnswerDelivery, ARequestReadAsTheServerStopsIsAnsweredUnavailable) {
    std::vector<std::unique_ptr<TRawConnection>> clients;
    for (TTransport transport : Transports) {
        clients.push_back(Connect(transport));
        ASSERT_TRUE(clients.back()->Send("GET /size/1 HTTP/1.1\r\nHost: h\r\n\r\n"));
        ASSERT_EQ(clients.back()->ReadAnswer().Status, 200) << NameOf(transport);
    }
    TReadHold hold;
    for (auto& client : clients) ASSERT_TRUE(client->Send("GET /size/2 HTTP/1.1\r\nHost: h\r\n\r\n"));
    hold.WaitUntilHeld(clients.size());
    // The server's stop: its prefixes go (which shuts their connections down), then its queue.
    EXPECT_EQ(FApi->RemoveUrl(FQueue, "http://+:0/"), NoError);
    EXPECT_EQ(FApi->RemoveUrl(FQueue, "https://+:" + std::to_string(FTls.Port()) + "/"), NoError);
    FApi->CloseRequestQueue(FQueue);
    hold.Release();
    for (size_t i = 0; i < clients.size(); ++i) {
        const rawhttp::TAnswer answer = clients[i]->ReadAnswer();
        EXPECT_TRUE(answer.Ok) << NameOf(Transports[i]);
        EXPECT_EQ(answer.Status, 503) << NameOf(Transports[i]);
        EXPECT_TRUE(clients[i]->ClosedByServer()) << NameOf(Transports[i]);
    }
}

// Someone who types http:// for the TLS port reads why nothing else comes, whatever the request; the
// connection then ends, and TLS clients are served on as before.
TEST_F(AnswerDelivery, PlainHttpOnTheTlsPortIsToldToUseHttps) {
    const std::string requests[] = {
        "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n",
        "GET /size/9 HTTP/1.0\r\n\r\n",
        "POST /size/1 HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'),
    };
    for (const std::string& request : requests) {
        TRawConnection client(FTls.Port());
        ASSERT_TRUE(client.Send(request));
        const rawhttp::TAnswer answer = client.ReadAnswer();
        ASSERT_TRUE(answer.Ok) << request.substr(0, 20);
        EXPECT_EQ(answer.Status, 400);
        EXPECT_EQ(HeaderOf(answer, "Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(HeaderOf(answer, "Connection"), "close");
        EXPECT_EQ(answer.Body,
                  "Ten port przyjmuje tylko HTTPS - użyj adresu https://.\r\n"
                  "This port accepts HTTPS only - use an https:// address.\r\n");
        EXPECT_TRUE(client.ClosedByServer()) << request.substr(0, 20);
    }
    auto tls = Connect(TTransport::Tls13);
    ASSERT_TRUE(tls->Send("GET /size/2 HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(tls->ReadAnswer().Body, BodyOf(2));
}

bool StillOpen(TRawConnection& connection) {
    pollfd fd{connection.Fd(), POLLIN | POLLRDHUP, 0};
    return poll(&fd, 1, 200) == 0;
}

// What a TLS connection is charged as its handshake begins, beside the bytes of the client's hello.
constexpr size_t HandshakeRoom() {
    return TlsConnectionBytes + TTlsSession::HandshakeBytes(0);
}

// A budget just short of a TLS handshake and two plain connections: two silent TLS connections fit
// beside a third, because they hold no session; when the third shakes hands, its session takes the room
// of the one idle longest.
class ConnectionBudget : public AnswerDelivery {
protected:
    void SetUp() override {
        TLimits limits;
        limits.IoThreads = 1;  // connections join the table in the order they were accepted
        limits.MaxConnectionBytes = HandshakeRoom() + 2 * PlainConnectionBytes - 1;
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

    // At the budget a new connection takes the room of the one idle longest too, as at the cap: the
    // handshake done, the session holds less, and the budget is reached with as many plain ones.
    const size_t fitting =
        (HandshakeRoom() - TlsConnectionBytes + PlainConnectionBytes - 1) / PlainConnectionBytes;
    std::vector<std::unique_ptr<TRawConnection>> plain;
    for (size_t i = 0; i <= fitting; ++i) {
        plain.push_back(std::make_unique<TRawConnection>(FPlainPort));
        ASSERT_TRUE(plain.back()->Send("GET /size/1 HTTP/1.1\r\nHost: h\r\n\r\n"));
        EXPECT_EQ(plain.back()->ReadAnswer().Body, BodyOf(1));
        if (i < fitting) {
            EXPECT_TRUE(StillOpen(second)) << i;
        }
    }
    EXPECT_TRUE(second.ClosedByServer());
    EXPECT_TRUE(StillOpen(*speaking));
}

// Six silent connections fill a budget that leaves a new TLS handshake room beside one of them only: the
// new session closes as many of those idle longest as it takes, in one go, and no more.
class ConnectionBudgetForOneSession : public AnswerDelivery {
protected:
    void SetUp() override {
        TLimits limits;
        limits.IoThreads = 1;
        limits.MaxConnectionBytes = HandshakeRoom() + PlainConnectionBytes + 4096;  // a hello's room
        Open(limits);
    }
};

TEST_F(ConnectionBudgetForOneSession, ANewSessionClosesAsManyIdleConnectionsAsItNeeds) {
    std::vector<std::unique_ptr<TRawConnection>> silent;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<TRawConnection>(FTls.Port(), false, 5));
        EXPECT_TRUE(StillOpen(*silent.back()));  // joined the table before the next
    }
    auto speaking = Connect(TTransport::Tls13);
    ASSERT_TRUE(speaking->Send("GET /size/5 HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(speaking->ReadAnswer().Body, BodyOf(5));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(silent[i]->ClosedByServer()) << i;
    EXPECT_TRUE(StillOpen(*silent[5]));
}

// A hello whose header announces more than any browser sends is refused at once, whether its header
// comes in one record or split over two, and so are empty records sent instead of it; one announced at
// the bound waits for the rest as any does.
TEST_F(AnswerDelivery, AHelloAnnouncedTooLargeIsRefusedAtOnce) {
    const auto record = [](const std::string& body) {
        return std::string("\x16\x03\x01", 3) + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
    };
    const auto hello = [](size_t announced) {
        return std::string(1, '\x01') + char(announced >> 16) + char((announced >> 8) & 0xFF) +
               char(announced & 0xFF);
    };
    const std::string splitHeader = hello(LargestClientHello + 1);
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Refused;
    } cases[] = {
        {"the largest hello OpenSSL takes", record(hello(131392) + std::string(100, 'h')), true},
        {"one byte past the bound", record(hello(LargestClientHello + 1)), true},
        {"header split over records", record(splitHeader.substr(0, 2)) + record(splitHeader.substr(2)), true},
        {"an empty record ahead of it", record("") + record(hello(131392)), true},
        {"at the bound", record(hello(LargestClientHello)), false},
        {"empty records in its place",
         [&] {
             std::string empty;
             for (int i = 0; i < 1000; ++i) empty += record("");
             return empty;
         }(),
         true},
    };
    for (const Case& c : cases) {
        TRawConnection client(FTls.Port(), false, 5);
        ASSERT_TRUE(client.Send(c.Bytes)) << c.Name;
        if (c.Refused)
            EXPECT_TRUE(client.ClosedByServer()) << c.Name;
        else
            EXPECT_TRUE(StillOpen(client)) << c.Name;
    }
}

// A TLS 1.3 hello that offers no key share is asked to come again (HelloRetryRequest): the second hello
// is held to the same bound as the first, with or without the dummy change_cipher_spec record before it.
TEST_F(AnswerDelivery, ASecondHelloAnnouncedTooLargeIsRefusedAsTheFirst) {
    using rawhttp::HelloHeader, rawhttp::TlsRecord;
    const std::string first = rawhttp::HelloAskingForARetry();
    const std::string changeCipherSpec = TlsRecord('\x14', "\x01");
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Refused;
    } cases[] = {
        {"the largest hello OpenSSL takes", first + TlsRecord('\x16', HelloHeader(131392)), true},
        {"after a change_cipher_spec", first + changeCipherSpec + TlsRecord('\x16', HelloHeader(131392)),
         true},
        {"one byte past the bound", first + TlsRecord('\x16', HelloHeader(LargestClientHello + 1)), true},
        {"at the bound", first + changeCipherSpec + TlsRecord('\x16', HelloHeader(LargestClientHello)),
         false},
    };
    for (const Case& c : cases) {
        TRawConnection client(FTls.Port(), false, 1);
        ASSERT_TRUE(client.Send(c.Bytes)) << c.Name;
        EXPECT_EQ(client.ClosedByServer(), c.Refused) << c.Name;  // the retry request dropped unread
    }
}

std::string Get(size_t size) {
    return "GET /size/" + std::to_string(size) + " HTTP/1.1\r\nHost: h\r\n\r\n";
}

const char* NameOf(int version) {
    return version == TLS1_2_VERSION ? "TLS 1.2" : "TLS 1.3";
}

// Every record of the handshake and of the requests arrives a byte at a time; answers of a record and
// of many come whole, twice on the one connection.
TEST_F(AnswerDelivery, HandshakeAndRequestsSentAByteAtATime) {
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        auto client = Pumped(version, true);
        ASSERT_TRUE(client->Handshake()) << NameOf(version);
        for (size_t size : {size_t(5), size_t(70000)}) {
            ASSERT_TRUE(client->Send(Get(size)));
            const rawhttp::TAnswer answer = client->ReadAnswer();
            ASSERT_TRUE(answer.Ok) << NameOf(version) << " " << size;
            EXPECT_TRUE(answer.Body == BodyOf(size)) << NameOf(version) << " " << size;
        }
    }
}

// A TLS 1.3 client may send its Finished and its first requests together: none of them is lost or
// taken twice.
TEST_F(AnswerDelivery, RequestsSentWithTheClientsFinishedAreAllAnswered) {
    for (bool byteAtATime : {false, true}) {
        auto client = Pumped(TLS1_3_VERSION, byteAtATime);
        ASSERT_TRUE(client->Handshake(true));
        ASSERT_TRUE(client->Queue(Get(7) + Get(20000)));
        ASSERT_TRUE(client->Queue(Get(9)));
        client->Flush();
        for (size_t size : {size_t(7), size_t(20000), size_t(9)}) {
            const rawhttp::TAnswer answer = client->ReadAnswer();
            ASSERT_TRUE(answer.Ok) << size << (byteAtATime ? " a byte at a time" : "");
            EXPECT_TRUE(answer.Body == BodyOf(size)) << size;
        }
    }
}

// TLS 1.3 key updates from the client, with and without asking the server to update its own: the
// connection goes on answering (a server that did not answer a requested update, or answered it twice,
// would leave the client reading with the wrong keys).
TEST_F(AnswerDelivery, KeyUpdatesFromTheClientKeepTheConnectionAnswering) {
    auto client = Pumped(TLS1_3_VERSION, false);
    ASSERT_TRUE(client->Handshake());
    ASSERT_TRUE(client->Send(Get(3)));
    ASSERT_TRUE(client->ReadAnswer().Ok);
    for (int type : {SSL_KEY_UPDATE_REQUESTED, SSL_KEY_UPDATE_NOT_REQUESTED, SSL_KEY_UPDATE_REQUESTED}) {
        ASSERT_EQ(SSL_key_update(client->Ssl(), type), 1);
        ASSERT_TRUE(client->Send(Get(30000)));
        const rawhttp::TAnswer answer = client->ReadAnswer();
        ASSERT_TRUE(answer.Ok) << type;
        EXPECT_TRUE(answer.Body == BodyOf(30000)) << type;
    }
    EXPECT_EQ(client->KeyUpdatesReceived(), 2);
}

// A TLS 1.2 client asking to shake hands again is refused, and the server neither stalls nor spins: the
// connection ends or goes on, and the server answers the next client.
TEST_F(AnswerDelivery, RenegotiationAskedByTheClientIsRefused) {
    {
        auto client = Pumped(TLS1_2_VERSION, false, 10);
        ASSERT_TRUE(client->Handshake());
        ASSERT_TRUE(client->Send(Get(3)));
        ASSERT_TRUE(client->ReadAnswer().Ok);
        ASSERT_EQ(SSL_renegotiate(client->Ssl()), 1);
        EXPECT_FALSE(client->Handshake());  // the server will not
    }
    auto next = Pumped(TLS1_2_VERSION, false);
    ASSERT_TRUE(next->Handshake());
    ASSERT_TRUE(next->Send(Get(4)));
    EXPECT_EQ(next->ReadAnswer().Body, BodyOf(4));
}

// A client that starts its hello and then stalls, or stops in the middle of a record after the
// handshake, is closed by the server within the wait for a header.
class TlsStalls : public AnswerDelivery {
protected:
    void SetUp() override {
        TLimits limits;
        // Short, yet a whole handshake must fit in it before the stall, on a loaded machine too.
        limits.HeaderWaitSeconds = 5;
        Open(limits);
    }
};

TEST_F(TlsStalls, AStalledHelloOrRecordIsClosed) {
    {
        rawhttp::TRawConnection raw(FTls.Port());
        ASSERT_TRUE(raw.Send(std::string("\x16\x03\x01\x02\x00\x01", 6)));  // a hello's first bytes
        EXPECT_TRUE(raw.ClosedByServer());
    }
    auto client = Pumped(TLS1_3_VERSION, false);
    ASSERT_TRUE(client->Handshake());
    ASSERT_TRUE(client->Queue(Get(1)));
    // Only part of the record: the server waits for the rest, then gives up.
    char record[512];
    BIO* out = SSL_get_wbio(client->Ssl());
    const int n = BIO_read(out, record, sizeof record);
    ASSERT_GT(n, 10);
    ::send(client->Fd(), record, size_t(n - 5), MSG_NOSIGNAL);
    EXPECT_TRUE(client->ClosedByServer());
}

}  // namespace
