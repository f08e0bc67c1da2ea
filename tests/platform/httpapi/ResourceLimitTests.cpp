// The engine under pressure: the connection cap with its eviction of idle connections, the budget of
// buffered request bytes, and accept failures.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/Exception.h"
#include "platform/httpapi/ConnectionTable.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/RawHttpClient.h"

namespace {

using namespace httpapi;
using namespace std::chrono_literals;
using rawhttp::TRawConnection;

class TFakeConnection : public IConnection {
public:
    void Shutdown() override {}
    void Evict() override {}
    size_t HeldBytes() const override { return 0; }
};

TEST(ConnectionTable, TheConnectionIdleLongestIsTakenAndOnlyIdleOnes) {
    TConnectionTable table;
    auto a = std::make_shared<TFakeConnection>(), b = std::make_shared<TFakeConnection>(),
         c = std::make_shared<TFakeConnection>();
    int owner = 0;
    const uint64_t ia = table.Add(&owner, a), ib = table.Add(&owner, b), ic = table.Add(nullptr, c);
    EXPECT_EQ(table.Count(), 3u);
    table.Busy(ia);  // a request in progress
    table.Busy(ib);
    table.Idle(ib);  // answered: now the newest idle one
    EXPECT_EQ(table.TakeOldestIdle(), c);
    EXPECT_EQ(table.TakeOldestIdle(), b);
    EXPECT_EQ(table.TakeOldestIdle(), nullptr);  // a is busy; taken ones are not idle until they wait again
    table.Idle(ia);
    EXPECT_EQ(table.TakeOldestIdle(), a);
    EXPECT_EQ(table.Of(&owner).size(), 2u);
    table.Remove(ia);
    table.Remove(ic);
    EXPECT_EQ(table.Count(), 1u);

    const uint64_t gone = table.Add(nullptr, std::make_shared<TFakeConnection>());  // its object is freed
    table.Idle(gone);
    EXPECT_EQ(table.TakeOldestIdle(), nullptr);
}

// What connections hold is counted; a connection never makes room for itself; and once they have given
// back 16 MiB since the most they held, the table says the memory is worth returning to the system.
TEST(ConnectionTable, CountsWhatConnectionsHoldAndSaysWhenMuchWasGivenBack) {
    TConnectionTable table;
    auto a = std::make_shared<TFakeConnection>(), b = std::make_shared<TFakeConnection>();
    const uint64_t ia = table.Add(nullptr, a), ib = table.Add(nullptr, b, 10 << 20);
    EXPECT_EQ(table.Bytes(), PlainConnectionBytes + (10 << 20));
    table.Charge(ia, 7 << 20);
    EXPECT_EQ(table.Bytes(), size_t(17 << 20));
    EXPECT_EQ(table.TakeOldestIdle(ia), b);
    EXPECT_EQ(table.TakeOldestIdle(ia), nullptr);
    EXPECT_FALSE(table.Remove(ib));  // 10 MiB given back
    const uint64_t ic = table.Add(nullptr, std::make_shared<TFakeConnection>(), 5 << 20);
    EXPECT_FALSE(table.Remove(ic));  // still 10 MiB below the most held
    EXPECT_TRUE(table.Remove(ia));   // 17 MiB
    EXPECT_EQ(table.Bytes(), 0u);
    const uint64_t id = table.Add(nullptr, std::make_shared<TFakeConnection>(), 1 << 20);
    EXPECT_FALSE(table.Remove(id));  // counted from the return on
}

// Room is made by as many idle connections as it takes, idle longest first; those taken count no more
// while they close, so the same bytes never take others; when all the idle ones together could not
// make the room, none is taken; at the cap one is taken whatever the bytes.
TEST(ConnectionTable, MakesRoomWithAsManyIdleConnectionsAsItTakes) {
    TConnectionTable table;
    std::vector<std::shared_ptr<IConnection>> c;
    for (int i = 0; i < 4; ++i) {
        c.push_back(std::make_shared<TFakeConnection>());
        table.Add(nullptr, c.back(), 10);
    }
    table.Busy(4);  // a request in progress: never taken
    using TTaken = std::vector<std::shared_ptr<IConnection>>;
    TTaken taken;
    ASSERT_TRUE(table.TakeRoom(15, 40, 0, 0, taken));
    EXPECT_EQ(taken, (TTaken{c[0], c[1]}));

    taken.clear();
    EXPECT_TRUE(table.TakeRoom(15, 40, 0, 0, taken));  // the two closing make the room already
    EXPECT_TRUE(taken.empty());

    const auto e = std::make_shared<TFakeConnection>();
    table.Add(nullptr, e, 15);
    EXPECT_FALSE(table.TakeRoom(31, 40, 0, 0, taken));  // c[2] and e would leave 10 + 31
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(table.TakeRoom(30, 40, 0, 0, taken));
    EXPECT_EQ(taken, (TTaken{c[2], e}));

    taken.clear();
    table.Busy(1);  // a taken one too busy to close: it counts again
    table.Idle(1);
    EXPECT_FALSE(table.TakeRoom(21, 40, 0, 1, taken));
    EXPECT_TRUE(table.TakeRoom(0, 40, 1, 0, taken));
    EXPECT_EQ(taken, TTaken{c[0]});
}

// A connection leaves the table as it ends, which may be when room is being made and the reference
// taken to it there is its last: making room must not hold the table's lock when it lets go of it.
class TLeavingConnection : public IConnection {
public:
    explicit TLeavingConnection(TConnectionTable& table) : FTable(table) {}
    ~TLeavingConnection() override { FTable.Remove(Id); }
    void Shutdown() override {}
    void Evict() override {}
    size_t HeldBytes() const override { return 0; }
    uint64_t Id = 0;

private:
    TConnectionTable& FTable;
};

TEST(ConnectionTable, ConnectionsEndingWhileRoomIsSoughtLeaveTheTable) {
    TConnectionTable table;
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        while (!stop) {  // each connection's only owner lets go of it at once
            auto connection = std::make_shared<TLeavingConnection>(table);
            connection->Id = table.Add(nullptr, connection, 10);
        }
    });
    auto sought = std::async(std::launch::async, [&] {
        for (auto until = std::chrono::steady_clock::now() + 300ms;
             std::chrono::steady_clock::now() < until;) {
            std::vector<std::shared_ptr<IConnection>> taken;
            table.TakeRoom(1000, 10, 0, 0, taken);  // never room enough: each one looked at is let go
        }
    });
    const bool finished = sought.wait_for(20s) == std::future_status::ready;
    stop = true;
    if (!finished) {
        ADD_FAILURE() << "the table's lock is held for good";
        std::_Exit(1);  // both threads wait on it: nothing to join
    }
    owner.join();
    EXPECT_EQ(table.Count(), 0u);
}

TEST(ConnectionTable, TheCapLeavesRoomForTheProcesssOtherFiles) {
    struct Case {
        uint64_t Limit;
        size_t Cap;
    } cases[] = {{1024, 896}, {65536, 57344}, {256, 192}, {100, 50}, {1, 1}, {RLIM_INFINITY, 2097152}};
    for (const auto& c : cases) EXPECT_EQ(ConnectionCapFor(c.Limit), c.Cap) << c.Limit;
}

// The engine on a free port with the limits given; a thread answers every request with 200 until
// the end of the test.
class ResourceLimitTest : public ::testing::Test {
protected:
    void Open(TLimits limits, bool serve = true) {
        limits.DrainSeconds = 1;
        SetLimits(limits);
        SetLayerLog([this](const std::string& text) {
            std::lock_guard lock(FLogMutex);
            FLog.push_back(text);
        });
        ASSERT_EQ(FApi->Initialize(), NoError);
        ASSERT_EQ(FApi->CreateRequestQueue(FQueue), NoError);
        ASSERT_EQ(FApi->AddUrl(FQueue, "http://+:0/"), NoError);
        FPort = FApi->BoundPort(FQueue, "http://+:0/");
        if (serve) FServer = std::thread([this] { Serve(); });
    }
    void TearDown() override {
        FApi->CancelReceive(FQueue);
        if (FServer.joinable()) FServer.join();
        FApi->CloseRequestQueue(FQueue);
        FApi->Terminate();
        SetLayerLog(nullptr);
        SetLimits(TLimits{});
    }
    void Serve() {
        TReceivedRequest request;
        while (FApi->ReceiveRequest(FQueue, request) == NoError) Answer(request.Id);
    }
    void Answer(uint64_t id) {
        TResponse response;
        response.Status = 200;
        response.Reason = "OK";
        response.Body = "served";
        FApi->SendResponse(FQueue, id, response);
    }
    int Get(const std::string& path = "/normal") {
        TRawConnection client(FPort);
        client.Send("GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n");
        return client.ReadAnswer().Status;
    }
    std::vector<std::string> Log() {
        std::lock_guard lock(FLogMutex);
        return FLog;
    }

    std::shared_ptr<IHttpApi> FApi = SystemHttpApi();
    TQueueHandle FQueue = 0;
    int FPort = 0;
    std::thread FServer;
    std::mutex FLogMutex;
    std::vector<std::string> FLog;
};

bool StillOpen(TRawConnection& connection) {
    pollfd fd{connection.Fd(), POLLIN | POLLRDHUP, 0};
    return poll(&fd, 1, 200) == 0;
}

TEST_F(ResourceLimitTest, AtTheCapTheConnectionIdleLongestMakesRoom) {
    TLimits limits;
    limits.MaxConnections = 3;
    limits.IoThreads =
        1;  // connections join the table in the order they were accepted, however busy the machine
    Open(limits);
    auto connect = [this] { return std::make_unique<TRawConnection>(FPort); };
    auto crawling = connect(), kept = connect(), normal = connect();
    crawling->Send("GET /crawl HTTP/1.1\r\nHo");  // still sending its header: as good as idle
    kept->Send("GET /kept HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(kept->ReadAnswer().Body, "served");  // idle again now, the newest one

    std::vector<std::unique_ptr<TRawConnection>> newcomers;  // kept open: each counts
    for (auto* closed : {crawling.get(), normal.get()}) {
        newcomers.push_back(std::make_unique<TRawConnection>(FPort));
        newcomers.back()->Send("GET /new HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_EQ(newcomers.back()->ReadAnswer().Status, 200);
        EXPECT_TRUE(closed->ClosedByServer());
        EXPECT_TRUE(StillOpen(*kept));
    }
}

TEST_F(ResourceLimitTest, AtTheCapWithEveryRequestInProgressANewConnectionIsRefused) {
    TLimits limits;
    limits.MaxConnections = 2;
    Open(limits, false);
    TRawConnection first(FPort), second(FPort);
    first.Send("GET /one HTTP/1.1\r\nHost: h\r\n\r\n");
    second.Send("POST /two HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n12345");  // its body comes
    TReceivedRequest request;
    ASSERT_EQ(FApi->ReceiveRequest(FQueue, request), NoError);
    EXPECT_EQ(request.CookedPath, "/one");

    TRawConnection refused(FPort);
    EXPECT_EQ(refused.ReadAll(), "");  // closed without a word
    second.Send("67890");
    Answer(request.Id);
    EXPECT_EQ(first.ReadAnswer().Body, "served");
    ASSERT_EQ(FApi->ReceiveRequest(FQueue, request), NoError);
    EXPECT_EQ(request.EntityBody, "1234567890");
    Answer(request.Id);
    EXPECT_EQ(second.ReadAnswer().Body, "served");
}

// A non-blocking client that sends a request whose body stops one byte short, in pieces, until the
// server answers or it has sent all it will.
class TStalledUpload {
public:
    TStalledUpload(int port, size_t bodyBytes) : FLeft(bodyBytes - 1) {
        FFd = socket(AF_INET, SOCK_STREAM, 0);
        int small = 65536;  // the kernel holds little of what the server has not read
        setsockopt(FFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        fcntl(FFd, F_SETFL, O_NONBLOCK);
        FHead = "POST /big HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n\r\n";
    }
    ~TStalledUpload() { close(FFd); }
    int Fd() const { return FFd; }
    bool Connected() const { return FConnected; }
    bool Settled() const { return FAnswered || (FHead.empty() && FLeft == 0); }
    bool Answered503() const { return FAnswer.rfind("HTTP/1.1 503 ", 0) == 0; }
    short Events(bool sending) const { return short(POLLIN | (sending && !Settled() ? POLLOUT : 0)); }

    void OnEvents(short events, const std::string& filler) {
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[1024];
            ssize_t n = recv(FFd, buffer, sizeof buffer, 0);
            if (n > 0) FAnswer.append(buffer, size_t(n));
            FAnswered = true;
            return;
        }
        if (!(events & POLLOUT) || Settled()) return;
        if (!FHead.empty()) {
            ssize_t n = send(FFd, FHead.data(), FHead.size(), MSG_NOSIGNAL);
            if (n > 0) FHead.erase(0, size_t(n));
            return;
        }
        ssize_t n = send(FFd, filler.data(), std::min(FLeft, filler.size()), MSG_NOSIGNAL);
        if (n > 0) FLeft -= size_t(n);
    }

private:
    int FFd = -1;
    bool FConnected = false;
    std::string FHead;
    size_t FLeft;
    bool FAnswered = false;
    std::string FAnswer;
};

// Runs the uploads until each is answered or stalled, however long that takes (a sanitizer's build moves
// the bytes many times slower; a server that never settles them is caught by the test run's time-out);
// false when polling fails. A few dozen send at a time, in order, so that the kernel holds little of
// what is sent.
bool Settle(std::vector<std::unique_ptr<TStalledUpload>>& uploads) {
    const std::string filler(65536, 'b');
    for (;;) {
        std::vector<pollfd> fds;
        size_t sending = 0;
        for (const auto& upload : uploads) {
            fds.push_back({upload->Fd(), upload->Events(sending < 32), 0});
            sending += !upload->Settled();
        }
        if (sending == 0) return true;
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return false;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents) uploads[i]->OnEvents(fds[i].revents, filler);
    }
}

constexpr size_t FourMiB = 4194304;

TEST_F(ResourceLimitTest, UploadsStalledShortOfTheirEndStayWithinTheBudgetAndTheRestAreRefused) {
    TLimits limits;
    limits.MaxBufferedBytes = 16 * 1048576;
    // The uploads send in turns, so the last wait for the others: on a slow build (a sanitizer's) that
    // outlasts the usual read time-outs, which would close them before the budget is what refuses them.
    limits.HeaderWaitSeconds = limits.EntityBodySeconds = 3600;
    Open(limits);
    ResetBufferedPeak();
    std::vector<std::unique_ptr<TStalledUpload>> uploads;
    for (int i = 0; i < 500; ++i) {
        uploads.push_back(std::make_unique<TStalledUpload>(FPort, FourMiB));
        ASSERT_TRUE(uploads.back()->Connected());
    }
    ASSERT_TRUE(Settle(uploads));

    size_t refused = 0;
    for (const auto& upload : uploads) refused += upload->Answered503();
    EXPECT_GE(refused, 500u - limits.MaxBufferedBytes / FourMiB);
    EXPECT_LE(BufferedRequestBytes().Peak, limits.MaxBufferedBytes);
    EXPECT_EQ(Get(), 200);  // the stalled ones leave room for small requests

    // The stalled ones give their bytes back when their clients go, as soon as the I/O threads see them
    // go: bytes never given back keep this waiting until the test run's time-out.
    uploads.clear();
    while (BufferedRequestBytes().Now > 0) std::this_thread::sleep_for(10ms);
}

size_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

TEST_F(ResourceLimitTest, WithTheDefaultBudgetStalledUploadsKeepTheProcessFarBelowAGigabyte) {
    Open(TLimits{});
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    std::vector<std::unique_ptr<TStalledUpload>> uploads;
    for (int i = 0; i < 500; ++i) uploads.push_back(std::make_unique<TStalledUpload>(FPort, FourMiB));
    ASSERT_TRUE(Settle(uploads));
    EXPECT_LE(BufferedRequestBytes().Peak, TLimits{}.MaxBufferedBytes);
    EXPECT_EQ(Get(), 200);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory is most of the resident size";
#endif
    const size_t peak = PeakResidentBytes();
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, size_t(1) << 30);
}

// Out of descriptors, accepting fails until one is free again: one log line for each such run.
TEST_F(ResourceLimitTest, AcceptFailuresAreLoggedOncePerRun) {
    Open(TLimits{});
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    auto highestOpenFile = [] {
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        return highest;
    };
    std::vector<std::unique_ptr<TRawConnection>> waiting;
    for (int run = 0; run < 2; ++run) {
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(highestOpenFile()) + 2;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::vector<int> fillers;  // every descriptor still free but one, which the client's socket takes
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
        ASSERT_FALSE(fillers.empty());
        close(fillers.back());
        fillers.pop_back();
        const std::pair<int, bool> client = TRawConnection::Connect(FPort);
        const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound only
        while (Log().size() < size_t(run) + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(350ms);  // the first try failed; further ones fail meanwhile
        for (int fd : fillers) close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        waiting.push_back(std::make_unique<TRawConnection>(client));
        waiting.back()->Send("GET /late HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_EQ(waiting.back()->ReadAnswer().Status, 200);  // taken once a descriptor is free
    }
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Serwer HTTP - nie można przyjąć połączenia na porcie " + std::to_string(FPort) + ": " +
                          ErrnoMessage(EMFILE) + " (kod 24); kolejne próby co 100 ms.");
}

}  // namespace
