// The password pool's places and turns by client: a full pool still admits a fresh client by taking a
// place back from the client holding the most, the fresh client's check is taken next, and clients are
// keyed as one host holds addresses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "portal/uMervishPortalPasswordWork.h"

namespace {

// Workers stop before each check until the test lets one through.
class THeldWorkers {
public:
    void Hook(const std::string& AClient) {
        std::unique_lock lock(FMutex);
        FTaken.push_back(AClient);
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FPermits > 0; });
        --FPermits;
    }
    void WaitUntilTaken(size_t ACount) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FTaken.size() >= ACount; });
    }
    void Let(int APermits) {
        {
            std::lock_guard lock(FMutex);
            FPermits += APermits;
        }
        FChanged.notify_all();
    }
    std::vector<std::string> Taken() {
        std::lock_guard lock(FMutex);
        return FTaken;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::string> FTaken;
    int FPermits = 0;
};

}  // namespace

// Capacity / limit clients fill the pool, each with its first check in a worker's hands. A fresh client
// is admitted all the same: the client holding the most gives up its newest waiting check (taken back,
// never run), and the fresh client's check is the next one a worker takes.
TEST(PortalPasswordPoolPlaces, AFreshClientOfAFullPoolIsAdmittedAndTakenNext) {
    const struct {
        size_t Capacity;
        int PerAddress;
    } cases[] = {{4, 2}, {9, 3}, {5, 5}, {10, 4}, {1000, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Capacity) + " / " + std::to_string(c.PerAddress));
        const int clients = int((c.Capacity + c.PerAddress - 1) / c.PerAddress);
        THeldWorkers held;
        TMervishPortalPasswordPoolOptions options;
        options.Workers = clients;
        options.PerAddress = c.PerAddress;
        options.Capacity = c.Capacity;
        TMervishPortalPasswordPool pool(options, [](std::function<void()>) { return true; });
        pool.SetBeforeWork([&held](const std::string& AClient) { held.Hook(AClient); });

        struct TQueued {
            std::string Client;
            uint64_t Place = 0, Piece = 0;
            bool TakenBack = false;
        };
        std::vector<TQueued> queued;
        queued.reserve(c.Capacity + 1);
        auto admit = [&](const std::string& AClient) {
            TQueued& q = queued.emplace_back();
            q.Client = AClient;
            const size_t index = queued.size() - 1;
            const auto admission = pool.Admit(
                AClient,
                [&pool, &queued, index] {
                    TQueued& each = queued[index];
                    if (!pool.Withdraw(each.Piece)) return false;
                    pool.Leave(each.Place);
                    each.TakenBack = true;
                    return true;
                },
                q.Place);
            if (admission == TMervishPortalPasswordPool::paAdmitted)
                q.Piece = pool.Submit(AClient, [] { return std::string(); }, [](TMervishPortalPasswordOutcome) {});
            else
                queued.pop_back();
            return admission;
        };
        auto client = [](int AIndex) { return "10.0.0." + std::to_string(AIndex + 1); };
        // The first check of every client goes to a worker; then the rest fill the places.
        for (int i = 0; i < clients; ++i) ASSERT_EQ(admit(client(i)), TMervishPortalPasswordPool::paAdmitted);
        held.WaitUntilTaken(size_t(clients));
        auto share = [&](int AIndex) {
            return int(std::min<size_t>(c.Capacity - size_t(AIndex) * c.PerAddress, size_t(c.PerAddress)));
        };
        for (int i = 0; i < clients; ++i)
            for (int n = 1; n < share(i); ++n) ASSERT_EQ(admit(client(i)), TMervishPortalPasswordPool::paAdmitted);
        for (int i = 0; i < clients; ++i) EXPECT_EQ(pool.Places(client(i)), share(i)) << i;
        uint64_t none = 0;
        EXPECT_EQ(pool.Admit(client(0), [] { return false; }, none), TMervishPortalPasswordPool::paAddressBusy);

        ASSERT_EQ(admit("10.9.9.9"), TMervishPortalPasswordPool::paAdmitted);
        std::vector<size_t> takenBack;
        for (size_t i = 0; i < queued.size(); ++i)
            if (queued[i].TakenBack) takenBack.push_back(i);
        ASSERT_EQ(takenBack.size(), 1u);
        // The newest check of the first of the clients holding the most.
        size_t newest = 0;
        for (size_t i = 0; i < queued.size() - 1; ++i)
            if (queued[i].Client == client(0)) newest = i;
        EXPECT_EQ(takenBack[0], newest);
        EXPECT_EQ(pool.Places(client(0)), c.PerAddress - 1);
        EXPECT_EQ(pool.Places("10.9.9.9"), 1);

        held.Let(1);  // one worker finishes its check and takes the next
        held.WaitUntilTaken(size_t(clients) + 1);
        EXPECT_EQ(held.Taken()[size_t(clients)], "10.9.9.9");
        held.Let(int(c.Capacity) + 1);
        pool.Stop();
        EXPECT_EQ(pool.Unfinished(), 0u);
    }
}

// A check taken back is as if it had never been queued: its client's next check keeps the turn.
TEST(PortalPasswordPoolPlaces, ACheckTakenBackNeverRunsAndItsClientKeepsItsTurn) {
    THeldWorkers held;
    TMervishPortalPasswordPool pool({}, [](std::function<void()>) { return true; });
    pool.SetBeforeWork([&held](const std::string& AClient) { held.Hook(AClient); });
    auto submit = [&pool](const std::string& AClient) {
        return pool.Submit(AClient, [] { return std::string(); }, [](TMervishPortalPasswordOutcome) {});
    };
    submit("10.0.0.1");
    held.WaitUntilTaken(1);
    const uint64_t other = submit("10.0.0.2");
    submit("10.0.0.3");
    const uint64_t again = submit("10.0.0.2");
    EXPECT_TRUE(pool.Withdraw(again));
    EXPECT_FALSE(pool.Withdraw(again));
    EXPECT_TRUE(pool.Withdraw(other));
    EXPECT_EQ(pool.Unfinished(), 2u);
    submit("10.0.0.2");  // its turn is the one it left: after 10.0.0.3, which came first, not behind 10.0.0.4
    submit("10.0.0.4");
    held.Let(10);
    held.WaitUntilTaken(4);
    EXPECT_EQ(held.Taken(), (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.2", "10.0.0.4"}));
    pool.Stop();
}

// Colleagues behind one address give up while their checks wait: the checks still waiting move up to
// the turns of those gone, whichever gave up first, instead of waiting them out behind the other clients.
TEST(PortalPasswordPoolPlaces, ChecksOfClientsThatWentGiveTheirTurnsToTheLaterOnes) {
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "newest gone first" : "oldest gone first");
        THeldWorkers held;
        TMervishPortalPasswordPoolOptions options;
        options.Workers = 1;
        TMervishPortalPasswordPool pool(options, [](std::function<void()>) { return true; });
        pool.SetBeforeWork([&held](const std::string& AClient) { held.Hook(AClient); });
        auto submit = [&pool](const std::string& AClient) {
            return pool.Submit(AClient, [] { return std::string(); }, [](TMervishPortalPasswordOutcome) {});
        };
        submit("10.0.0.1");
        held.WaitUntilTaken(1);
        std::vector<uint64_t> office;
        for (int i = 0; i < 4; ++i) office.push_back(submit("10.0.0.2"));
        for (int i = 0; i < 4; ++i) submit("10.0.0.3");
        const std::vector<uint64_t> gone = newestFirst ? std::vector<uint64_t>{office[2], office[1], office[0]}
                                                       : std::vector<uint64_t>{office[0], office[1], office[2]};
        for (const uint64_t piece : gone) EXPECT_TRUE(pool.Withdraw(piece));
        submit("10.0.0.2");  // one who clicks again: next after the one still waiting
        held.Let(10);
        held.WaitUntilTaken(7);
        EXPECT_EQ(held.Taken(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.3", "10.0.0.2",
                                                          "10.0.0.3", "10.0.0.3"}));
        pool.Stop();
    }
}

TEST(PortalPasswordPoolPlaces, ClientsAreKeyedByIpv4AddressOrIpv6Prefix) {
    const struct {
        const char* Address;
        const char* Key;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"192.168.1.21", "192.168.1.21"},
        {"0:0:0:0:0:ffff:c0a8:114", "192.168.1.20"},
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"2001:db8:aa:1:0:0:0:1", "2001:db8:aa:1::/64"},
        {"2001:db8:aa:1:9c3e:12ff:fe00:77", "2001:db8:aa:1::/64"},
        {"2001:db8:aa:2:0:0:0:1", "2001:db8:aa:2::/64"},
        {"::1", "0:0:0:0::/64"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PasswordWorkClientKey(c.Address), c.Key) << c.Address;

    // Two hosts' addresses of one /64 share one limit; another /64 has its own.
    TMervishPortalPasswordPoolOptions options;
    options.PerAddress = 2;
    TMervishPortalPasswordPool pool(options, [](std::function<void()>) { return true; });
    uint64_t place = 0;
    EXPECT_EQ(pool.Admit("2001:db8:aa:1:0:0:0:1", nullptr, place), TMervishPortalPasswordPool::paAdmitted);
    EXPECT_EQ(pool.Admit("2001:db8:aa:1:0:0:0:2", nullptr, place), TMervishPortalPasswordPool::paAdmitted);
    EXPECT_EQ(pool.Admit("2001:db8:aa:1:ffff:0:0:3", nullptr, place), TMervishPortalPasswordPool::paAddressBusy);
    EXPECT_EQ(pool.Admit("2001:db8:aa:2:0:0:0:1", nullptr, place), TMervishPortalPasswordPool::paAdmitted);
    EXPECT_EQ(pool.Places("2001:db8:aa:1:abcd:0:0:9"), 2);
    EXPECT_EQ(pool.Admit("192.168.1.20", nullptr, place), TMervishPortalPasswordPool::paAdmitted);
    EXPECT_EQ(pool.Places("::ffff:192.168.1.20"), 1);
}
