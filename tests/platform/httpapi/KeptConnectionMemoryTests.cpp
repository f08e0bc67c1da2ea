// What a connection kept alive holds while it waits for its next request: none of the storage of the
// answer it sent or of the request it read, over plain HTTP and over TLS; what its next request hears
// when the server stops meanwhile; and what a TLS handshake the client stalls holds and is charged.
#include <gtest/gtest.h>
#include <malloc.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/httpapi/ClientHellos.h"
#include "platform/httpapi/Listener.h"
#include "platform/httpapi/RawTlsClient.h"
#include "platform/httpapi/RequestQueue.h"
#include "platform/httpapi/TlsContext.h"

namespace {

using namespace httpapi;
using namespace std::chrono_literals;
using rawhttp::TRawConnection;
using rawhttp::TTlsConnection;

constexpr size_t MiB = 1 << 20;

// A plain and a TLS listener of the test's own on one table, so that its connections can be asked what
// they hold; "/size/N" is answered with N bytes.
class KeptConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FTls.Made());
        std::shared_ptr<boost::asio::ssl::context> context;
        ASSERT_EQ(MakeTlsContext(FTls.Port(), context), NoError);
        TLimits limits;
        limits.MaxConnections = 64;  // the engine's part otherwise
        FPlain = std::make_shared<TListener>(FIo, nullptr, limits, FTable);
        FSecure = std::make_shared<TListener>(FIo, context, limits, FTable);
        ASSERT_EQ(FPlain->Open(0), NoError);
        ASSERT_EQ(FSecure->Open(uint16_t(FTls.Port())), NoError);
        for (const char* text : {"http://+:0/", "https://+:0/"}) {
            TUrlPrefix prefix;
            ASSERT_TRUE(ParseUrlPrefix(text, prefix));
            (prefix.Https ? FSecure : FPlain)->AddRoute(prefix, FQueue);
        }
        FIoThread = std::thread([this] { FIo.run(); });
        FServer = std::thread([this] {
            TReceivedRequest request;
            while (FQueue->Receive(request) == NoError) {
                TResponse response;
                response.Status = 200;
                response.Reason = "OK";
                if (request.CookedPath.rfind("/size/", 0) == 0)
                    response.Body.assign(std::stoul(request.CookedPath.substr(6)), 'b');
                FQueue->Send(request.Id, response);
            }
        });
    }
    void TearDown() override {
        FQueue->Close();
        if (FServer.joinable()) FServer.join();
        FPlain->Close();
        FSecure->Close();
        WaitUntilNoConnection();
        FWork.reset();
        FIo.stop();
        if (FIoThread.joinable()) FIoThread.join();
    }

    void WaitUntilNoConnection() {
        for (auto until = std::chrono::steady_clock::now() + 60s;  // a bound only
             FTable.Count() > 0 && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(5ms);
    }

    // A client of the plain listener (`version` 0) or of the TLS one with that version, handshaken.
    std::unique_ptr<TRawConnection> Connect(int version) {
        if (version == 0) return std::make_unique<TRawConnection>(FPlain->Port());
        auto tls = std::make_unique<TTlsConnection>(FTls.Port(), version, FTls.CaFile());
        EXPECT_TRUE(tls->Ready()) << version;
        return tls;
    }

    // What the one connection on the listener held when it last began to wait for a request.
    size_t HeldByTheConnection(TListener& listener) {
        const auto live = FTable.Of(&listener);
        EXPECT_EQ(live.size(), 1u);
        return live.empty() ? 0 : live.front()->HeldBytes();
    }

    rawhttp::TTlsPort FTls;
    TConnectionTable FTable;  // outlives the I/O, whose connections leave it as they end
    boost::asio::io_context FIo;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> FWork{FIo.get_executor()};
    std::shared_ptr<TRequestQueue> FQueue = std::make_shared<TRequestQueue>(16);
    std::shared_ptr<TListener> FPlain, FSecure;
    std::thread FIoThread, FServer;
};

// A large answer, and a large request, and then a small exchange on the same connection: when that
// small request was read, the connection had gone back to waiting holding little, not the megabyte.
TEST_F(KeptConnection, HoldsNoneOfALargeAnswerOrRequestWhileItWaits) {
    const std::string bigAnswer = "GET /size/" + std::to_string(MiB) + " HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string bigRequest =
        "POST /size/1 HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(MiB) + "\r\n\r\n" +
        std::string(MiB, 'q');
    for (int version : {0, TLS1_2_VERSION, TLS1_3_VERSION}) {
        for (const std::string& large : {bigAnswer, bigRequest}) {
            std::unique_ptr<TRawConnection> client = Connect(version);
            const std::string what = std::string(version == 0                ? "plain"
                                                 : version == TLS1_2_VERSION ? "TLS 1.2"
                                                                             : "TLS 1.3") +
                                     " after " + large.substr(0, 4);
            ASSERT_TRUE(client->Send(large));
            ASSERT_TRUE(client->ReadAnswer().Ok) << what;
            // Answered only after the connection waited again, with what it held then published.
            ASSERT_TRUE(client->Send("GET /size/3 HTTP/1.1\r\nHost: h\r\n\r\n"));
            ASSERT_TRUE(client->ReadAnswer().Ok) << what;
            EXPECT_LT(HeldByTheConnection(version ? *FSecure : *FPlain), 16384u) << what;
            client.reset();
            WaitUntilNoConnection();
        }
    }
}

// A stop takes the prefixes away before it closes their queue: the next request on a kept connection that
// comes in between hears that the server is unavailable (as from the closed queue), not that its address
// is unknown, and the connection ends.
TEST_F(KeptConnection, ARequestCaughtByAStopIsAnsweredUnavailable) {
    for (int version : {0, TLS1_3_VERSION}) {
        std::unique_ptr<TRawConnection> client = Connect(version);
        const std::string get = "GET /size/3 HTTP/1.1\r\nHost: h\r\n\r\n";
        ASSERT_TRUE(client->Send(get));
        ASSERT_EQ(client->ReadAnswer().Status, 200);
        TUrlPrefix prefix;
        ASSERT_TRUE(ParseUrlPrefix(version ? "https://+:0/" : "http://+:0/", prefix));
        EXPECT_FALSE((version ? FSecure : FPlain)->RemoveRoute(prefix.Key()));  // the stop's first step
        ASSERT_TRUE(client->Send(get));
        const rawhttp::TAnswer answer = client->ReadAnswer();
        EXPECT_EQ(answer.Status, 503) << version;
        EXPECT_TRUE(client->ClosedByServer()) << version;
    }
}

// A sanitizer's allocator keeps its own books, which malloc's statistics do not show.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerAllocates = true;
#else
constexpr bool SanitizerAllocates = false;
#endif

// The bytes the process has taken from malloc and not given back, every thread's included.
size_t AllocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Handshakes stalled where the TLS library holds most beside its session: in a record of which most has
// come (its record buffer, about 16 KiB, is full of it, and its buffer for handshake messages is made),
// after a whole hello and after a hello the server asked again for. What the stall added to the process
// for each connection is within what the connection tells it holds, which is what it is charged.
TEST_F(KeptConnection, AStalledHandshakeIsChargedWhatItHolds) {
    constexpr size_t Count = 40;
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"a hello, then most of a record",
         rawhttp::OpenSslClientHello(TLS1_3_VERSION) + rawhttp::RecordStart('\x17', 16384, 16000)},
        {"a hello asked again for, then most of the second",
         rawhttp::HelloAskingForARetry() + rawhttp::RecordStart('\x16', 16384, 16000)},
    };
    const auto heldByAll = [this] {
        size_t held = 0;
        for (const auto& connection : FTable.Of(FSecure.get())) held += connection->HeldBytes();
        return held;
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<TRawConnection>> clients;
        for (size_t i = 0; i < Count; ++i) clients.push_back(std::make_unique<TRawConnection>(FTls.Port()));
        for (auto until = std::chrono::steady_clock::now() + 60s;  // a bound only
             FTable.Count() < Count && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(FTable.Count(), Count) << c.Name;
        std::this_thread::sleep_for(100ms);  // their first reads are posted
        const size_t before = AllocatedBytes();
        for (auto& client : clients) ASSERT_TRUE(client->Send(c.Bytes)) << c.Name;
        // Settled: every connection waits with its stall told, and nothing changes any more.
        size_t held = 0, allocated = 0;
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(200ms);
            const size_t heldNow = heldByAll(), allocatedNow = AllocatedBytes();
            const bool told = [&] {
                for (const auto& connection : FTable.Of(FSecure.get()))
                    if (connection->HeldBytes() == 0) return false;
                return true;
            }();
            if (told && heldNow == held && allocatedNow == allocated) break;
            held = heldNow;
            allocated = allocatedNow;
        }
        EXPECT_EQ(FTable.Bytes(), held) << c.Name;  // the budget counts what they tell
        if (!SanitizerAllocates) {
            const size_t added = (allocated - std::min(allocated, before)) / Count;
            EXPECT_GT(added, 32768u) << c.Name;  // the stall is where it should be: both buffers are made
            EXPECT_LE(added, held / Count) << c.Name;
        }
        clients.clear();
        WaitUntilNoConnection();
    }
}

}  // namespace
