// The portal behind the real HTTP server with its password pool: checks run on workers, other requests
// go on meanwhile, one check per login at a time, a cap per client address and a bound on the pool.
// Checks are held on the pool's hook, never timed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "PortalApiTestKit.h"
#include "core/Text.h"
#include "http/ServerTestSupport.h"
#include "http/uHuxHttpSys.h"
#include "platform/httpapi/RawTlsClient.h"

using namespace PortalTest;
using servertest::CurlRequest;
using servertest::TCurlAnswer;
using servertest::TCurlOptions;

namespace {

size_t CountText(const std::string& AText, const std::string& APart) {
    size_t n = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++n;
    return n;
}

std::string HeaderOf(const TCurlAnswer& AAnswer, const std::string& AName) {
    for (const std::string& line : AAnswer.HeaderLines)
        if (line.size() > AName.size() && line.compare(0, AName.size() + 1, AName + ":") == 0)
            return Trim(line.substr(AName.size() + 1));
    return "";
}

TJson BodyOf(const TCurlAnswer& AAnswer) {
    return AAnswer.Body.empty() ? TJson() : ParseClientJson(AAnswer.Body);
}

class PortalChecksOffReceiveThread : public TPortalApiTest {
protected:
    PortalChecksOffReceiveThread() { Demo = AddCompany("Demo", "1234563218"); }
    ~PortalChecksOffReceiveThread() override {
        OpenChecks();
        StopServer();
    }

    void StartServer(TMervishPortalPasswordPoolOptions AOptions = {},
                     std::vector<std::string> APrefixes = {"http://+:0/"}) {
        Server = std::make_unique<THuxHttpSysServer>(
            std::move(APrefixes),
            THuxHttpLaterHandler([this](const THuxHttpRequest& ARequest, THuxHttpReply AReply) {
                Api->Handle(ARequest, std::move(AReply));
            }));
        Pool = std::make_unique<TMervishPortalPasswordPool>(
            AOptions, [server = Server.get()](std::function<void()> ATask) { return server->Post(std::move(ATask)); });
        Api->SetPasswordPool(Pool.get());
        Server->Start();
    }
    void StopServer() {
        if (Server) Server->Stop();
        Pool.reset();
        Server.reset();
        Api->SetPasswordPool(nullptr);
    }

    TCurlAnswer Send(const std::string& AMethod, const std::string& APath, const std::string& ABody,
                     const std::string& AToken = "", const std::string& AFrom = "") {
        TCurlOptions options;
        options.Method = AMethod;
        options.Body = ABody;
        options.Headers = {"Content-Type: application/json"};
        if (!AToken.empty()) options.Headers.push_back("Authorization: Bearer " + AToken);
        options.LocalAddress = AFrom;
        // A sign-in waits for every check queued before it, each a full key derivation: how long that
        // takes is the machine's, so the client never gives up on its own (the runner bounds a hang).
        options.TimeoutSeconds = 0;
        return CurlRequest(servertest::Url(Server->BoundPort(), APath), options);
    }
    TCurlAnswer SignIn(const std::string& ALogin, const std::string& APassword, const std::string& AFrom = "") {
        return Send("POST", "/api/v1/logowanie", JsonText(TJson{{"login", ALogin}, {"haslo", APassword}}), "", AFrom);
    }
    std::string TokenOver(const std::string& ALogin, const std::string& APassword) {
        const TCurlAnswer a = SignIn(ALogin, APassword);
        EXPECT_EQ(a.Status, 200) << a.Body;
        return BodyOf(a)["dane"].value("token", "");
    }

    static std::string SignInBody(const std::string& ALogin, const std::string& APassword) {
        return JsonText(TJson{{"login", ALogin}, {"haslo", APassword}});
    }
    static std::string SignInRequest(const std::string& ABody) {
        return "POST /api/v1/logowanie HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: " +
               std::to_string(ABody.size()) + "\r\n\r\n" + ABody;
    }
    // A sign-in sent over a socket of its own, the answer not read.
    int SendAndKeepOpen(const std::string& ABody) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(Server->BoundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = SignInRequest(ABody);
        EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        return fd;
    }
    // The client ends its side and waits until the server has closed the connection without an answer.
    static void HangUp(int AFd) {
        shutdown(AFd, SHUT_WR);
        char byte;
        EXPECT_LE(recv(AFd, &byte, 1, 0), 0);
        close(AFd);
    }
    // The places an address holds, read on the receive thread.
    int PlacesOf(const std::string& AAddress) {
        std::promise<int> places;
        Server->Post([&] { places.set_value(Pool->Places(AAddress)); });
        return places.get_future().get();
    }

    // The requests waiting for the login's check in flight, read on the receive thread.
    size_t WaitingFor(const std::string& ALogin) {
        std::promise<size_t> waiting;
        Server->Post([&] { waiting.set_value(Pool->WaitingForLogin(LoginKey(ALogin))); });
        return waiting.get_future().get();
    }

    // Every worker stops before its next check until OpenChecks.
    void HoldChecks() {
        Pool->SetBeforeWork([this](const std::string& AAddress) {
            std::unique_lock lock(FHoldMutex);
            FTaken.push_back(AAddress);
            ++FHeld;
            FHoldChanged.notify_all();
            FHoldChanged.wait(lock, [this] { return !FHolding; });
        });
    }
    void WaitUntilHeld(int ACount) {
        std::unique_lock lock(FHoldMutex);
        FHoldChanged.wait(lock, [&] { return FHeld >= ACount; });
    }
    void OpenChecks() {
        {
            std::lock_guard lock(FHoldMutex);
            FHolding = false;
        }
        FHoldChanged.notify_all();
    }
    // The addresses of the checks the workers took, in the order taken.
    std::vector<std::string> Taken() {
        std::lock_guard lock(FHoldMutex);
        return FTaken;
    }
    // Waits until the pool has this many checks taken in (waiting or held).
    void WaitUntilUnfinished(size_t ACount) {
        while (Pool->Unfinished() < ACount) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int32_t Demo = 0;
    std::unique_ptr<THuxHttpSysServer> Server;
    std::unique_ptr<TMervishPortalPasswordPool> Pool;

private:
    std::mutex FHoldMutex;
    std::condition_variable FHoldChanged;
    bool FHolding = true;
    int FHeld = 0;
    std::vector<std::string> FTaken;
};

}  // namespace

TEST_F(PortalChecksOffReceiveThread, SignedInRequestsGoOnWhileACheckIsHeld) {
    AddUser("ala", "haslo-ali", {Demo});
    StartServer();
    const std::string token = TokenOver("ala", "haslo-ali");
    HoldChecks();
    std::atomic<bool> answered = false;
    TCurlAnswer held;
    std::thread signIn([&] {
        held = SignIn("nikt", "cokolwiek");
        answered = true;
    });
    WaitUntilHeld(1);

    const TCurlAnswer me = Send("GET", "/api/v1/ja", "", token);
    EXPECT_EQ(me.Status, 200) << me.Body;
    EXPECT_EQ(BodyOf(me)["dane"]["uzytkownik"]["login"], "ala");
    EXPECT_FALSE(answered);  // the sign-in is still at its check

    OpenChecks();
    signIn.join();
    EXPECT_EQ(held.Status, 401);
    EXPECT_EQ(Services->DummyVerifications(), 1);
}

// Every client from its own address, so only the one check per login orders them: exactly five
// checks run and five failures are recorded, the fifth answers the lock, and every later attempt is
// refused unchecked.
TEST_F(PortalChecksOffReceiveThread, ManyClientsPouringOneLoginGetFiveChecks) {
    AddUser("ala", "haslo-ali", {Demo});
    TMervishPortalPasswordPoolOptions options;
    options.Workers = 4;
    StartServer(options);
    std::atomic<int> checks = 0;
    Pool->SetBeforeWork([&checks](const std::string&) { ++checks; });
    constexpr int Clients = 32, Attempts = 4;
    std::vector<std::vector<TCurlAnswer>> answers(Clients);
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < Attempts; ++i)
                answers[c].push_back(SignIn("ala", "zle-" + std::to_string(i), "127.0.0." + std::to_string(10 + c)));
        });
    for (std::thread& t : clients) t.join();
    StopServer();

    int unauthorized = 0, locked = 0;
    for (const auto& list : answers)
        for (const TCurlAnswer& a : list) {
            if (a.Status == 401) ++unauthorized;
            if (a.Status != 429) continue;
            ++locked;
            EXPECT_EQ(BodyOf(a)["blad"]["kod"], "blokada");
            EXPECT_NE(BodyOf(a)["blad"]["komunikat"].get<std::string>().find("logowanie jest zablokowane"),
                      std::string::npos);
        }
    EXPECT_EQ(checks, 5);
    EXPECT_EQ(unauthorized, 4);
    EXPECT_EQ(locked, Clients * Attempts - 4);
    EXPECT_EQ(Portal.LoginAttempts("ala").FailedAttempts, 5);
    EXPECT_EQ(CountText(Log(), "Velmora: nieudane logowanie (login \"ala\""), 5u);
}

// Two checks from 127.0.0.1 wait on a held worker; the third sign-in is answered at once.
TEST_F(PortalChecksOffReceiveThread, AnAddressAtItsCapIsRefusedAtOnce) {
    TMervishPortalPasswordPoolOptions options;
    options.PerAddress = 2;
    StartServer(options);
    HoldChecks();
    std::vector<std::thread> waiting;
    for (const char* login : {"nikt-1", "nikt-2"}) waiting.emplace_back([this, login] { SignIn(login, "x"); });
    WaitUntilUnfinished(2);

    const TCurlAnswer refused = SignIn("nikt-3", "x");
    EXPECT_EQ(refused.Status, 429);
    EXPECT_EQ(BodyOf(refused), (TJson{{"ok", false},
                                      {"blad",
                                       {{"kod", "blokada"},
                                        {"komunikat", "Za dużo prób logowania naraz z tego adresu - spróbuj "
                                                      "ponownie za chwilę."}}}}));
    EXPECT_EQ(HeaderOf(refused, "Retry-After"), "1");
    EXPECT_EQ(HeaderOf(refused, "X-Frame-Options"), "DENY");
    EXPECT_EQ(Portal.LoginAttempts("nikt-3").FailedAttempts, 0);  // refused without a check or a count

    // Another address still has its own room.
    waiting.emplace_back([this] { EXPECT_EQ(SignIn("nikt-4", "x", "127.0.0.2").Status, 401); });
    WaitUntilUnfinished(3);
    OpenChecks();
    for (std::thread& t : waiting) t.join();
}

// One worker: one address has a check held and a pile queued; addresses arriving later are taken
// before the pile's next, each in its turn, and the pile goes on after them.
TEST_F(PortalChecksOffReceiveThread, AnAddressWithNothingWaitingIsTakenBeforeAnotherAddressesPile) {
    StartServer();
    HoldChecks();
    const std::string pile = "127.0.0.2";
    std::vector<std::thread> clients;
    std::vector<long> statuses(24);
    auto signIn = [&](int AClient, const std::string& AFrom) {
        clients.emplace_back([&, AClient, AFrom] {
            statuses[AClient] = SignIn("nikt-" + std::to_string(AClient), "x", AFrom).Status;
        });
    };
    for (int c = 0; c < 20; ++c) signIn(c, pile);
    WaitUntilUnfinished(20);
    signIn(20, "127.0.0.3");
    WaitUntilUnfinished(21);
    signIn(21, "127.0.0.4");
    WaitUntilUnfinished(22);
    signIn(22, "127.0.0.3");
    WaitUntilUnfinished(23);
    OpenChecks();
    for (std::thread& t : clients) t.join();

    const std::vector<std::string> taken = Taken();
    ASSERT_EQ(taken.size(), 23u);
    EXPECT_EQ(std::vector<std::string>(taken.begin(), taken.begin() + 6),
              (std::vector<std::string>{pile, "127.0.0.3", "127.0.0.4", pile, "127.0.0.3", pile}));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), pile), 20);
    for (int c = 0; c < 23; ++c) EXPECT_EQ(statuses[c], 401) << c;
}

// Two places, both 127.0.0.2's: its third sign-in is told the server is busy, in the envelope of the
// other refusals and with a short Retry-After; a sign-in from 127.0.0.3 takes back 127.0.0.2's newest
// waiting check, which is answered as the address limit answers and never checked.
TEST_F(PortalChecksOffReceiveThread, AFullPoolTakesAPlaceBackForAnAddressHoldingFewer) {
    TMervishPortalPasswordPoolOptions options;
    options.Capacity = 2;
    StartServer(options);
    HoldChecks();
    TCurlAnswer first, second;
    std::thread waiting([&] { first = SignIn("nikt-1", "x", "127.0.0.2"); });
    WaitUntilHeld(1);
    std::thread queued([&] { second = SignIn("nikt-2", "x", "127.0.0.2"); });
    WaitUntilUnfinished(2);

    const TCurlAnswer busy = SignIn("nikt-3", "x", "127.0.0.2");
    EXPECT_EQ(busy.Status, 503);
    EXPECT_EQ(BodyOf(busy),
              (TJson{{"ok", false},
                     {"blad",
                      {{"kod", "zajety"},
                       {"komunikat", "Serwer jest teraz zajęty logowaniem innych osób - spróbuj ponownie za chwilę."}}}}));
    EXPECT_EQ(HeaderOf(busy, "Retry-After"), "2");
    EXPECT_EQ(HeaderOf(busy, "X-Frame-Options"), "DENY");

    TCurlAnswer fresh;
    std::thread other([&] { fresh = SignIn("nikt-4", "x", "127.0.0.3"); });
    queued.join();
    EXPECT_EQ(second.Status, 429);
    EXPECT_EQ(BodyOf(second)["blad"]["kod"], "blokada");
    EXPECT_EQ(HeaderOf(second, "Retry-After"), "1");
    WaitUntilUnfinished(2);
    OpenChecks();
    waiting.join();
    other.join();
    EXPECT_EQ(first.Status, 401);
    EXPECT_EQ(fresh.Status, 401);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(Portal.LoginAttempts("nikt-2").FailedAttempts, 0);
}

// A client that hangs up while its sign-in waits for a check is dropped at once: its check never runs
// and its place comes back. One that hangs up while a worker holds its check gets no second round: no
// session, no log line of a sign-in. Either way the address holds nothing after.
TEST_F(PortalChecksOffReceiveThread, ASignInWhoseClientHasGoneMakesNoSession) {
    AddUser("ala", "haslo-ali", {Demo});
    AddUser("ola", "haslo-oli", {Demo});
    StartServer();
    HoldChecks();
    const int held = SendAndKeepOpen(SignInBody("ala", "haslo-ali"));
    WaitUntilHeld(1);
    const int waiting = SendAndKeepOpen(SignInBody("ola", "haslo-oli"));
    WaitUntilUnfinished(2);
    EXPECT_EQ(PlacesOf("127.0.0.1"), 2);

    HangUp(waiting);
    EXPECT_EQ(PlacesOf("127.0.0.1"), 1);
    EXPECT_EQ(Pool->Unfinished(), 1u);
    HangUp(held);
    OpenChecks();
    while (Pool->Unfinished() > 0 || PlacesOf("127.0.0.1") > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    EXPECT_EQ(Taken(), std::vector<std::string>{"127.0.0.1"});  // ola's check never ran
    EXPECT_EQ(Db.Text("SELECT count(*) FROM mervish_portal_sesja"), "0");
    EXPECT_EQ(Log().find("zalogowano"), std::string::npos) << Log();
    EXPECT_EQ(SignIn("ola", "haslo-oli").Status, 200);  // whoever stays gets in
    EXPECT_EQ(Db.Text("SELECT count(*) FROM mervish_portal_sesja"), "1");
}

// Sign-ins of one login queue behind its check in flight; those whose clients hang up leave that queue
// at once, not when the check ends, so a client sending and dropping sign-ins for one login cannot pile
// requests (and their bodies) up in memory. The next live one of the login is checked as usual.
TEST_F(PortalChecksOffReceiveThread, SignInsGoneWhileWaitingForTheirLoginLeaveItsQueueAtOnce) {
    AddUser("ala", "haslo-ali", {Demo});
    StartServer();
    HoldChecks();
    TCurlAnswer first;
    std::thread held([&] { first = SignIn("ala", "haslo-ali"); });
    WaitUntilHeld(1);
    std::vector<int> gone;
    for (int i = 0; i < 3; ++i) gone.push_back(SendAndKeepOpen(SignInBody("ALA", "haslo-ali")));
    while (WaitingFor("ala") < gone.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(PlacesOf("127.0.0.1"), 4);

    for (const int fd : gone) HangUp(fd);
    EXPECT_EQ(WaitingFor("ala"), 0u);
    EXPECT_EQ(PlacesOf("127.0.0.1"), 1);

    TCurlAnswer live;
    std::thread next([&] { live = SignIn("ala", "haslo-ali"); });
    while (WaitingFor("ala") < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OpenChecks();
    held.join();
    next.join();
    EXPECT_EQ(first.Status, 200) << first.Body;
    EXPECT_EQ(live.Status, 200) << live.Body;
    EXPECT_EQ(Taken().size(), 2u);  // the gone ones were never checked
    EXPECT_EQ(Db.Text("SELECT count(*) FROM mervish_portal_sesja"), "2");
    EXPECT_EQ(PlacesOf("127.0.0.1"), 0);
}

namespace {

// A client over TLS (`AVersion`) or plain HTTP (0), its handshake done.
std::unique_ptr<rawhttp::TRawConnection> ClientOf(int AVersion, int APlainPort, const rawhttp::TTlsPort& ATls) {
    if (AVersion == 0) return std::make_unique<rawhttp::TRawConnection>(APlainPort);
    auto client = std::make_unique<rawhttp::TPumpedTls>(ATls.Port(), AVersion, ATls.CaFile(), false);
    EXPECT_TRUE(client->Handshake()) << AVersion;
    return client;
}

}  // namespace

// However a client ends its side while its sign-in waits behind a busy pool, and whatever it sent
// before: TLS's closing alert (in TLS 1.3 a record of application data, in TLS 1.2 an alert record) with
// the connection left open, or a bare close. The server closes the connection, the check never runs, no
// session is made and no sign-in is logged.
TEST_F(PortalChecksOffReceiveThread, ASignInWhoseClientEndsItsSideMakesNoSessionHoweverItEnds) {
    rawhttp::TTlsPort tls;
    ASSERT_TRUE(tls.Made());
    AddUser("ala", "haslo-ali", {Demo});
    StartServer({}, {"http://+:0/", "https://+:" + std::to_string(tls.Port()) + "/"});
    HoldChecks();
    rawhttp::TRawConnection busy(Server->BoundPort(0));
    ASSERT_TRUE(busy.Send(SignInRequest(SignInBody("nikt", "x"))));
    WaitUntilHeld(1);

    const struct {
        const char* What;
        int Version;
        const char* SentFirst;
        bool ClosingAlert;  // else a bare close
    } cases[] = {
        {"TLS 1.3, closing alert", TLS1_3_VERSION, "", true},
        {"TLS 1.2, closing alert", TLS1_2_VERSION, "", true},
        {"TLS 1.3, bare close", TLS1_3_VERSION, "", false},
        {"TLS 1.3, part of a request, then its closing alert", TLS1_3_VERSION, "GET /api/v1/ja HTTP/1.1\r\nHo", true},
        {"TLS 1.2, a whole request, then a bare close", TLS1_2_VERSION, "GET / HTTP/1.1\r\nHost: h\r\n\r\n", false},
        {"plain, part of a request, then a bare close", 0, "GET /api/v1/ja HTTP/1.1\r\nHo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<rawhttp::TRawConnection> client = ClientOf(c.Version, Server->BoundPort(0), tls);
        ASSERT_TRUE(client->Send(SignInRequest(SignInBody("ala", "haslo-ali"))));
        WaitUntilUnfinished(2);
        if (*c.SentFirst) {
            ASSERT_TRUE(client->Send(c.SentFirst));
        }
        if (c.ClosingAlert) {
            auto* pumped = static_cast<rawhttp::TPumpedTls*>(client.get());
            SSL_shutdown(pumped->Ssl());
            pumped->Flush();
        } else {
            client->ShutdownSend();
        }
        EXPECT_TRUE(client->ClosedByServer());
        EXPECT_EQ(PlacesOf("127.0.0.1"), 1);  // the busy one's; the report ran before this
        EXPECT_EQ(Pool->Unfinished(), 1u);
    }
    OpenChecks();
    EXPECT_EQ(busy.ReadAnswer().Status, 401);
    EXPECT_EQ(Taken(), std::vector<std::string>{"127.0.0.1"});  // the busy one's check alone
    EXPECT_EQ(Db.Text("SELECT count(*) FROM mervish_portal_sesja"), "0");
    EXPECT_EQ(Log().find("zalogowano"), std::string::npos) << Log();
}

// A client that sends more while its sign-in waits (its next request, pipelined) is still there: it is
// signed in, and the request it sent meanwhile is answered next on the same connection.
TEST_F(PortalChecksOffReceiveThread, AClientSendingMoreWhileItsSignInWaitsIsStillThere) {
    rawhttp::TTlsPort tls;
    ASSERT_TRUE(tls.Made());
    const int versions[] = {0, TLS1_2_VERSION, TLS1_3_VERSION};
    auto loginOf = [](int AVersion) { return "osoba-" + std::to_string(AVersion); };
    for (const int version : versions) AddUser(loginOf(version), "haslo-" + loginOf(version), {Demo});
    StartServer({}, {"http://+:0/", "https://+:" + std::to_string(tls.Port()) + "/"});
    HoldChecks();
    rawhttp::TRawConnection busy(Server->BoundPort(0));
    ASSERT_TRUE(busy.Send(SignInRequest(SignInBody("nikt", "x"))));
    WaitUntilHeld(1);

    std::vector<std::unique_ptr<rawhttp::TRawConnection>> clients;
    for (const int version : versions) {
        const std::string login = loginOf(version);
        clients.push_back(ClientOf(version, Server->BoundPort(0), tls));
        ASSERT_TRUE(clients.back()->Send(SignInRequest(SignInBody(login, "haslo-" + login))));
        WaitUntilUnfinished(clients.size() + 1);
        ASSERT_TRUE(clients.back()->Send("GET /api/v1/ja HTTP/1.1\r\nHost: h\r\n\r\n"));
    }
    OpenChecks();
    EXPECT_EQ(busy.ReadAnswer().Status, 401);
    for (size_t i = 0; i < clients.size(); ++i) {
        const rawhttp::TAnswer signedIn = clients[i]->ReadAnswer();
        EXPECT_EQ(signedIn.Status, 200) << versions[i] << " " << signedIn.Body;
        const rawhttp::TAnswer next = clients[i]->ReadAnswer();
        EXPECT_EQ(next.Status, 401) << versions[i];  // its own request, without a token
    }
    EXPECT_EQ(Db.Text("SELECT count(*) FROM mervish_portal_sesja"), "3");
}

TEST_F(PortalChecksOffReceiveThread, UnknownLoginAndWrongPasswordAnswerAlike) {
    AddUser("ala", "haslo-ali", {Demo});
    StartServer();
    const TCurlAnswer unknown = SignIn("nikt", "zle"), wrong = SignIn("ala", "zle");
    EXPECT_EQ(unknown.Status, 401);
    EXPECT_EQ(wrong.Status, unknown.Status);
    EXPECT_EQ(wrong.Body, unknown.Body);
    auto withoutDate = [](std::vector<std::string> AHeaders) {
        std::erase_if(AHeaders, [](const std::string& h) { return h.rfind("Date:", 0) == 0; });
        return AHeaders;
    };
    EXPECT_EQ(withoutDate(wrong.HeaderLines), withoutDate(unknown.HeaderLines));
    EXPECT_EQ(Services->DummyVerifications(), 1);
    EXPECT_EQ(CountText(Log(), "adres 127.0.0.1, próba 1)."), 2u);
}

// A wrong password costs one wait for the pool and one full check's iterations whatever the login's
// stored hash: a cheap one (legacy MD5, fewer iterations) gets the rest of a full check as evening-out
// work in the same piece, so neither a loaded pool nor the time taken tells which logins exist.
TEST_F(PortalChecksOffReceiveThread, AWrongPasswordWaitsForThePoolOnceWhateverTheStoredHash) {
    const TUser legacy = AddUser("stary", "haslo-1", {Demo});
    Db.Text("UPDATE uzytkownik SET skrot_hasla = '" + LegacyPasswordHash("haslo-1") + "' WHERE id = " +
            std::to_string(legacy.Id));
    for (const auto& [login, iterations] : {std::pair{"tani", MinPasswordIterations}, {"sredni", 100000}}) {
        const TUser cheap = AddUser(login, "haslo-2", {Demo});
        Db.Text("UPDATE uzytkownik SET skrot_hasla = '" +
                HashPasswordWith("haslo-2", TBytes(16, 7), iterations) +
                "' WHERE id = " + std::to_string(cheap.Id));
    }
    AddUser("ala", "haslo-ali", {Demo});
    StartServer();
    Services->DummyHash();  // made once, before the count
    std::atomic<int> pieces = 0;
    Pool->SetBeforeWork([&pieces](const std::string&) { ++pieces; });
    const struct {
        const char* Login;
        int Dummies;
    } cases[] = {{"nikt", 1}, {"ala", 0}, {"stary", 1}, {"tani", 1}, {"sredni", 1}};
    for (const auto& c : cases) {
        pieces = 0;
        const int dummiesBefore = Services->DummyVerifications();
        const uint64_t iterationsBefore = PasswordIterationsDerived();
        const TCurlAnswer a = SignIn(c.Login, "zle");
        EXPECT_EQ(a.Status, 401) << c.Login;
        EXPECT_EQ(pieces, 1) << c.Login;
        EXPECT_EQ(PasswordIterationsDerived() - iterationsBefore, uint64_t(DefaultPasswordIterations))
            << c.Login;
        EXPECT_EQ(Services->DummyVerifications() - dummiesBefore, c.Dummies) << c.Login;
        EXPECT_EQ(Portal.LoginAttempts(c.Login).FailedAttempts, 1) << c.Login;
    }
    EXPECT_EQ(CountText(Log(), "adres 127.0.0.1, próba 1)."), 5u);
    // The right password of a cheap hash still signs in and upgrades it.
    EXPECT_EQ(SignIn("stary", "haslo-1").Status, 200);
    EXPECT_FALSE(PasswordHashNeedsUpgrade(Db.Text("SELECT skrot_hasla FROM uzytkownik WHERE login = 'stary'")));
}

TEST_F(PortalChecksOffReceiveThread, UpgradeAndPasswordChangeStoreWhatTheyStored) {
    const TUser legacy = AddUser("stary", "haslo-1", {Demo});
    Db.Text("UPDATE uzytkownik SET skrot_hasla = '" + LegacyPasswordHash("haslo-1") +
            "' WHERE id = " + std::to_string(legacy.Id));
    const TUser ala = AddUser("ala", "haslo-ali", {Demo});
    StartServer();

    EXPECT_EQ(SignIn("stary", "haslo-1").Status, 200);
    const std::string upgraded = Db.Text("SELECT skrot_hasla FROM uzytkownik WHERE login = 'stary'");
    TPasswordHashParts parts;
    ASSERT_TRUE(TryParsePasswordHash(upgraded, parts));
    EXPECT_EQ(parts.Iterations, DefaultPasswordIterations);
    EXPECT_TRUE(VerifyPassword("haslo-1", upgraded));
    EXPECT_EQ(SignIn("stary", "haslo-1").Status, 200);  // the new hash signs in, and stays
    EXPECT_EQ(Db.Text("SELECT skrot_hasla FROM uzytkownik WHERE login = 'stary'"), upgraded);

    const std::string token = TokenOver("ala", "haslo-ali"), other = TokenOver("ala", "haslo-ali");
    const TCurlAnswer wrong =
        Send("POST", "/api/v1/haslo", JsonText(TJson{{"stare", "zle"}, {"nowe", "nowe-haslo"}}), token);
    EXPECT_EQ(wrong.Status, 400);
    EXPECT_EQ(BodyOf(wrong)["blad"]["komunikat"], "Obecne hasło jest nieprawidłowe.");
    const TCurlAnswer changed =
        Send("POST", "/api/v1/haslo", JsonText(TJson{{"stare", "haslo-ali"}, {"nowe", "nowe-haslo"}}), token);
    EXPECT_EQ(changed.Status, 200) << changed.Body;
    EXPECT_EQ(BodyOf(changed), (TJson{{"ok", true}, {"dane", nullptr}}));
    TUser stored;
    ASSERT_TRUE(Users.FindById(ala.Id, stored));
    EXPECT_TRUE(stored.CheckPassword("nowe-haslo"));
    EXPECT_TRUE(TryParsePasswordHash(stored.PasswordHash, parts));
    EXPECT_EQ(Portal.LoginAttempts("ala").FailedAttempts, 0);
    EXPECT_EQ(Send("GET", "/api/v1/ja", "", token).Status, 200);  // this session keeps going
    EXPECT_EQ(Send("GET", "/api/v1/ja", "", other).Status, 401);  // the other one ended
    EXPECT_NE(Log().find("Velmora: zmiana hasła użytkownika ala."), std::string::npos);
    EXPECT_EQ(SignIn("ala", "nowe-haslo").Status, 200);
}

// Stop with a check held: the waiting sign-in is answered 503 by the closing queue, and the worker's
// late answer goes nowhere.
TEST_F(PortalChecksOffReceiveThread, StopAnswersTheSignInsStillWaiting) {
    StartServer();
    HoldChecks();
    TCurlAnswer waiting;
    std::thread signIn([&] { waiting = SignIn("nikt", "x"); });
    WaitUntilHeld(1);
    Server->Stop();
    signIn.join();
    EXPECT_EQ(waiting.Status, 503);
    OpenChecks();
    StopServer();
}

// Pinned to one CPU (as `taskset -c 0` starts the server), the pool gets one worker: more would only
// share that CPU, and each check in hand would take as many times longer, a stop included. On two CPUs
// (the usual small virtual machine) both check passwords; from three on one is left to the rest.
TEST(PortalPasswordPool, OneAndTwoCpusGiveOneAndTwoWorkersAndMoreLeaveOne) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) usable.push_back(cpu);
    for (const auto& [cpus, expected] : {std::pair{1, 1}, {2, 2}, {3, 2}, {4, 3}}) {
        if (int(usable.size()) < cpus) continue;  // a smaller machine
        int workers = 0;
        std::thread([&] {  // the mask is the thread's: the test's own stays as it is
            cpu_set_t some;
            CPU_ZERO(&some);
            for (int i = 0; i < cpus; ++i) CPU_SET(usable[size_t(i)], &some);
            ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
            workers = TMervishPortalPasswordPool::DefaultWorkers();  // what the server's pool is made with
        })
            .join();
        EXPECT_EQ(workers, expected) << cpus << " CPUs";
    }
}
