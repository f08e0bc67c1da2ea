// Resident memory of the HTTP layer per connection held open: silent ones (connected, never a byte), idle
// ones (kept alive after a short answer, after the portal's page and its files, after a 1 MiB answer),
// over plain HTTP and over TLS, and TLS handshakes stalled under a 32 MiB connection budget (after a
// hello's header; after a whole hello, or one the server asks again for, in a record of 16,384 bytes of
// which 16,000 came), each kind against a server in a child process of its own; the peak during the burst
// and the resident size 3 s and 5 s after it has closed, against the figure before it. Not a timed test:
// it prints figures and the goals beside them.
//
//   bench_http_ConnectionMemory [connections [part of a kind's name]]
//   (connections: 6000 by default, the open-file limit must allow it; the name part measures only the
//   kinds whose names hold it)
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/FileUtils.h"
#include "platform/httpapi/ClientHellos.h"
#include "platform/httpapi/ConnectionTable.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/MachineStore.h"

namespace {

using namespace std::chrono_literals;

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

// The answers: the portal's page and its two files by their paths (the web folder of this checkout),
// a megabyte at "/mega", a short body otherwise.
std::string AnswerTo(const std::string& path) {
    if (path == "/mega") return std::string(1 << 20, 'm');
    const std::string file = path == "/" ? "index.html" : path.substr(1);
    if (path == "/" || path == "/app.css" || path == "/app.js")
        return ReadFileBytes(QUILL_WEB_DIR "/" + file);
    return "{\"ok\":true}";
}

// The server: plain and TLS ports on the layer with its default limits (the connection budget
// `budgetMiB` when not 0), every request answered as AnswerTo says, until its standard input closes.
[[noreturn]] void Serve(int plainPort, int tlsPort, int readyFd, size_t budgetMiB) {
    if (budgetMiB) {
        httpapi::TLimits limits;
        limits.MaxConnectionBytes = budgetMiB << 20;
        httpapi::SetLimits(limits);
    }
    auto api = httpapi::SystemHttpApi();
    httpapi::TQueueHandle queue = 0;
    if (api->Initialize() || api->CreateRequestQueue(queue) ||
        api->AddUrl(queue, "http://+:" + std::to_string(plainPort) + "/") ||
        api->AddUrl(queue, "https://+:" + std::to_string(tlsPort) + "/"))
        _exit(1);
    std::thread server([&] {
        httpapi::TReceivedRequest request;
        while (api->ReceiveRequest(queue, request) == httpapi::NoError) {
            httpapi::TResponse response;
            response.Status = 200;
            response.Reason = "OK";
            response.Body = AnswerTo(request.CookedPath);
            api->SendResponse(queue, request.Id, response);
        }
    });
    (void)!write(readyFd, "r", 1);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    api->CancelReceive(queue);
    server.join();
    _exit(0);
}

long StatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}
long ResidentKiB(pid_t pid) {
    return StatusKiB(pid, "VmRSS:");
}
size_t OpenFiles(pid_t pid) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// Waits until the server holds `files` descriptors (bounded), then a little for its reads to be posted.
bool WaitForFiles(pid_t pid, size_t files, bool atLeast) {
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < until) {
        const size_t now = OpenFiles(pid);
        if (atLeast ? now >= files : now <= files) {
            std::this_thread::sleep_for(500ms);
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads one answer whole (head, then Content-Length bytes) through `receive`.
template <class Receive>
bool ReadAnswer(Receive receive) {
    std::string got;
    char buffer[16384];
    size_t end = std::string::npos, length = 0;
    for (;;) {
        if (end == std::string::npos && (end = got.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = got.find("Content-Length: ");
            if (at == std::string::npos || at > end) return false;
            length = std::stoul(got.substr(at + 16));
        }
        if (end != std::string::npos && got.size() >= end + 4 + length) return true;
        const long n = receive(buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, size_t(n));
    }
}

// The paths asked for in turn on the connection, which stays open; over TLS the client's session is
// dropped after it (the socket stays), so that only the server's side holds memory.
bool Speak(int fd, SSL_CTX* tls, const std::vector<std::string>& paths) {
    SSL* ssl = nullptr;
    if (tls) {
        ssl = SSL_new(tls);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) != 1) {
            SSL_free(ssl);
            return false;
        }
    }
    bool ok = true;
    for (const std::string& path : paths) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n";
        size_t done = 0;
        ok = ssl ? SSL_write_ex(ssl, request.data(), request.size(), &done) == 1
                 : send(fd, request.data(), request.size(), MSG_NOSIGNAL) == long(request.size());
        ok = ok && ReadAnswer([&](char* buffer, size_t size) -> long {
                 if (!ssl) return recv(fd, buffer, size, 0);
                 size_t read = 0;
                 return SSL_read_ex(ssl, buffer, size, &read) == 1 ? long(read) : -1;
             });
        if (!ok) break;
    }
    SSL_free(ssl);  // the descriptor is not the session's to close
    return ok;
}

// A TLS record with the start of a ClientHello announcing `announced` bytes, and nothing more of it.
std::string HelloHeader(size_t announced) {
    const char bytes[] = {0x16,
                          0x03,
                          0x01,
                          0x40,
                          0x00,
                          0x01,
                          char(announced >> 16),
                          char((announced >> 8) & 0xFF),
                          char(announced & 0xFF)};
    return std::string(bytes, sizeof bytes);
}

struct TFigures {
    double PerConnectionKiB = 0;
    long PeakKiB = 0;            // the most resident during the burst, less the size before
    long AfterCloseKiB[2] = {};  // resident size 3 s and 5 s after they closed, less the size before
    size_t Failed = 0;           // could not connect or be answered
    size_t ClosedByServer = 0;
};

// What the connections of a burst do once connected.
struct TWork {
    std::vector<std::string> Paths;  // asked for in turn; none: the connection stays silent
    std::string Raw;                 // sent as it is instead
};

// Opens `count` connections to the port, each doing `work`, measures, closes them all and measures
// again a few seconds later.
TFigures Burst(pid_t server, int port, size_t count, SSL_CTX* tls, const TWork& work) {
    TFigures figures;
    const size_t filesBefore = OpenFiles(server);
    const long before = ResidentKiB(server);
    std::vector<int> fds;
    for (size_t i = 0; i < count; ++i) {
        const int fd = Connect(port);
        const bool done = fd >= 0 && (work.Raw.empty() ? work.Paths.empty() || Speak(fd, tls, work.Paths)
                                                       : send(fd, work.Raw.data(), work.Raw.size(),
                                                              MSG_NOSIGNAL) == long(work.Raw.size()));
        if (!done) {
            ++figures.Failed;
            if (fd >= 0) close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    if (work.Raw.empty())
        WaitForFiles(server, filesBefore + fds.size(), true);
    else
        std::this_thread::sleep_for(2s);  // what the server does with them is what is measured
    figures.PerConnectionKiB = fds.empty() ? 0 : double(ResidentKiB(server) - before) / double(fds.size());
    figures.PeakKiB = StatusKiB(server, "VmHWM:") - before;
    for (int fd : fds) {
        pollfd p{fd, POLLRDHUP, 0};
        figures.ClosedByServer += poll(&p, 1, 0) == 1;
    }
    for (int fd : fds) close(fd);
    WaitForFiles(server, filesBefore, false);
    std::this_thread::sleep_for(2500ms);  // with WaitForFiles' half second: 3 s after the close
    figures.AfterCloseKiB[0] = ResidentKiB(server) - before;
    std::this_thread::sleep_for(2s);
    figures.AfterCloseKiB[1] = ResidentKiB(server) - before;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::stoul(argv[1]) : 6000;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < count + 64) {
        std::fprintf(stderr, "the open-file limit %llu is below %zu connections\n",
                     (unsigned long long)files.rlim_cur, count);
        return 2;
    }

    // A machine store of the run's own with a certificate for the TLS port.
    char pattern[] = "/tmp/quill-bench-tls-XXXXXX";
    const std::string store = mkdtemp(pattern);
    setenv("ZEQ_MACHINE_ROOT", store.c_str(), 1);
    const std::string cert = store + "/cert.pem", key = store + "/key.pem";
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=localhost -keyout " +
        key + " -out " + cert + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) return 1;
    const int plainPort = FreePort(), tlsPort = FreePort();
    machinestore::AddSslBinding({"0.0.0.0:" + std::to_string(tlsPort),
                                 machinestore::AddCertificate(ReadFileBytes(cert) + ReadFileBytes(key)),
                                 "{00000000-0000-0000-0000-000000000000}", "MY"});

    SSL_CTX* tls = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(tls, SSL_VERIFY_NONE, nullptr);
    const std::vector<std::string> page = {"/", "/app.css", "/app.js"};
    const size_t mega = std::min<size_t>(count, 500);
    struct TCase {
        const char* Name;
        bool Tls;
        TWork Work;
        size_t Count;
        size_t BudgetMiB;  // 0: the default
        TFigures Figures;
    } cases[] = {
        {"plain HTTP, silent", false, {}, count, 0, {}},
        {"TLS, silent", true, {}, count, 0, {}},
        {"plain HTTP, idle after an answer", false, {{"/ok"}, {}}, count, 0, {}},
        {"TLS, handshaken, idle after an answer", true, {{"/ok"}, {}}, count, 0, {}},
        {"TLS, idle after the page and its files", true, {page, {}}, count, 0, {}},
        {"plain HTTP, idle after a 1 MiB answer", false, {{"/mega"}, {}}, mega, 0, {}},
        {"TLS, idle after a 1 MiB answer", true, {{"/mega"}, {}}, mega, 0, {}},
        {"TLS, hello of 131,392 announced, 32 MiB", true, {{}, HelloHeader(131392)}, count, 32, {}},
        {"TLS, hello of 16,384 announced, 32 MiB", true, {{}, HelloHeader(16384)}, count, 32, {}},
        {"TLS, hello, then most of a record, 32 MiB",
         true,
         {{}, rawhttp::OpenSslClientHello(TLS1_3_VERSION) + rawhttp::RecordStart('\x17', 16384, 16000)},
         count,
         32,
         {}},
        {"TLS, retry asked, then most of a hello, 32 MiB",
         true,
         {{}, rawhttp::HelloAskingForARetry() + rawhttp::RecordStart('\x16', 16384, 16000)},
         count,
         32,
         {}},
    };
    std::printf("%zu connections a burst (%zu with 1 MiB answers), each kind against a server of its own\n",
                count, mega);
    long worstAfter = 0;
    const std::string only = argc > 2 ? argv[2] : "";
    for (TCase& c : cases) {
        if (std::string(c.Name).find(only) == std::string::npos) continue;
        int input[2], ready[2];
        if (pipe(input) || pipe(ready)) return 1;
        const pid_t server = fork();
        if (server == 0) {
            dup2(input[0], 0);
            close(input[1]);
            Serve(plainPort, tlsPort, ready[1], c.BudgetMiB);
        }
        close(input[0]);
        close(ready[1]);
        char byte;
        if (read(ready[0], &byte, 1) != 1) return 1;
        close(ready[0]);
        // A first connection of each kind, so that what is made once per process is not counted per
        // connection.
        Burst(server, plainPort, 1, nullptr, {page, {}});
        Burst(server, tlsPort, 1, tls, {page, {}});
        const long start = ResidentKiB(server);
        c.Figures = Burst(server, c.Tls ? tlsPort : plainPort, c.Count, c.Tls ? tls : nullptr, c.Work);
        worstAfter = std::max(worstAfter, c.Figures.AfterCloseKiB[0]);
        std::printf(
            "%-42s %6.1f KiB a connection (from %.1f MiB; peak +%.1f MiB); +%.1f MiB 3 s after they closed, "
            "+%.1f MiB 5 s after%s%s\n",
            c.Name, c.Figures.PerConnectionKiB, start / 1024.0, c.Figures.PeakKiB / 1024.0,
            c.Figures.AfterCloseKiB[0] / 1024.0, c.Figures.AfterCloseKiB[1] / 1024.0,
            c.Figures.Failed ? (" (" + std::to_string(c.Figures.Failed) + " failed)").c_str() : "",
            c.Figures.ClosedByServer
                ? (" (" + std::to_string(c.Figures.ClosedByServer) + " closed by the server)").c_str()
                : "");
        close(input[1]);
        int status = 0;
        waitpid(server, &status, 0);
    }
    const TFigures& silentTls = cases[1].Figures;
    const TFigures& idleTls = cases[3].Figures;
    std::printf("silent TLS / silent plain = %.2f\n",
                silentTls.PerConnectionKiB / cases[0].Figures.PerConnectionKiB);
    std::printf("silent TLS: %.1f KiB a connection (goal: at most 25)\n", silentTls.PerConnectionKiB);
    std::printf(
        "%zu handshaken idle TLS connections: %.1f MiB, %zu closed by the server (goal: within the %zu MiB "
        "budget, none closed)\n",
        count, idleTls.PerConnectionKiB * double(count) / 1024.0, idleTls.ClosedByServer,
        httpapi::TLimits{}.MaxConnectionBytes >> 20);
    std::printf("TLS idle after the page: %.1f KiB a connection (goal: at most 25)\n",
                cases[4].Figures.PerConnectionKiB);
    for (int i : {5, 6})
        std::printf("%zu %s: +%.1f MiB (goal: at most 30)\n", mega, cases[i].Name,
                    cases[i].Figures.PerConnectionKiB * double(mega) / 1024.0);
    for (int i : {7, 8, 9, 10})
        std::printf(
            "%s: peak +%.1f MiB (goal: at most 48, 1.5 times the budget), +%.1f MiB 5 s after they "
            "closed (goal: at most 64)\n",
            cases[i].Name, cases[i].Figures.PeakKiB / 1024.0, cases[i].Figures.AfterCloseKiB[1] / 1024.0);
    std::printf("after a burst closed: at most %.1f MiB over the start 3 s after (goal: at most 64)\n",
                worstAfter / 1024.0);

    SSL_CTX_free(tls);
    std::filesystem::remove_all(store);
    return 0;
}
