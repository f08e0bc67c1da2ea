// Resident memory of the HTTP layer per connection held open: silent ones (connected, never a byte) and
// idle ones (one request answered, kept alive), over plain HTTP and over TLS, in one run against a server
// in a child process; and the resident size a few seconds after each burst has closed, against the
// figure before it. Not a timed test: it prints figures and the goals beside them.
//
//   bench_http_ConnectionMemory [connections]     (default 6000; the open-file limit must allow it)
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

// The server: plain and TLS ports on the layer with its default limits, every request answered with a
// short body, until its standard input closes.
[[noreturn]] void Serve(int plainPort, int tlsPort, int readyFd) {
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
            response.Body = "{\"ok\":true}";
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

constexpr const char* Request = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";

// One request answered on the connection, which stays open; over TLS the client's session is dropped
// after it (the socket stays), so that only the server's side holds memory.
bool Speak(int fd, SSL_CTX* tls) {
    char answer[4096];
    if (!tls) {
        if (send(fd, Request, strlen(Request), MSG_NOSIGNAL) <= 0) return false;
        return recv(fd, answer, sizeof answer, 0) > 0;
    }
    SSL* ssl = SSL_new(tls);
    SSL_set_fd(ssl, fd);
    size_t done = 0;
    bool ok = SSL_connect(ssl) == 1 && SSL_write_ex(ssl, Request, strlen(Request), &done) == 1;
    std::string got;
    while (ok && got.find("{\"ok\":true}") == std::string::npos) {
        ok = SSL_read_ex(ssl, answer, sizeof answer, &done) == 1;
        if (ok) got.append(answer, done);
    }
    SSL_free(ssl);  // the descriptor is not the session's to close
    return ok;
}

struct TFigures {
    double PerConnectionKiB = 0;
    long AfterCloseKiB = 0;  // resident size a few seconds after they closed, less the size before
    size_t Failed = 0;       // could not connect or be answered
    size_t ClosedByServer = 0;
};

// Opens `count` connections to the port (speaking on each when `speak`), measures, closes them all and
// measures again a few seconds later.
TFigures Burst(pid_t server, int port, size_t count, SSL_CTX* tls, bool speak) {
    TFigures figures;
    const size_t filesBefore = OpenFiles(server);
    const long before = ResidentKiB(server);
    std::vector<int> fds;
    for (size_t i = 0; i < count; ++i) {
        const int fd = Connect(port);
        if (fd < 0 || (speak && !Speak(fd, tls))) {
            ++figures.Failed;
            if (fd >= 0) close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    WaitForFiles(server, filesBefore + fds.size(), true);
    figures.PerConnectionKiB = fds.empty() ? 0 : double(ResidentKiB(server) - before) / double(fds.size());
    for (int fd : fds) {
        pollfd p{fd, POLLRDHUP, 0};
        figures.ClosedByServer += poll(&p, 1, 0) == 1;
    }
    for (int fd : fds) close(fd);
    WaitForFiles(server, filesBefore, false);
    std::this_thread::sleep_for(3s);
    figures.AfterCloseKiB = ResidentKiB(server) - before;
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
    struct TCase {
        const char* Name;
        bool Tls;
        bool Speak;
        TFigures Figures;
    } cases[] = {{"plain HTTP, silent", false, false, {}},
                 {"TLS, silent", true, false, {}},
                 {"plain HTTP, idle after an answer", false, true, {}},
                 {"TLS, handshaken, idle after an answer", true, true, {}}};
    std::printf("%zu connections a burst, each kind against a server of its own\n", count);
    long worstAfter = 0;
    for (TCase& c : cases) {
        int input[2], ready[2];
        if (pipe(input) || pipe(ready)) return 1;
        const pid_t server = fork();
        if (server == 0) {
            dup2(input[0], 0);
            close(input[1]);
            Serve(plainPort, tlsPort, ready[1]);
        }
        close(input[0]);
        close(ready[1]);
        char byte;
        if (read(ready[0], &byte, 1) != 1) return 1;
        close(ready[0]);
        // A first connection of each kind, so that what is made once per process is not counted per
        // connection.
        Burst(server, plainPort, 1, nullptr, true);
        Burst(server, tlsPort, 1, tls, true);
        const long start = ResidentKiB(server);
        c.Figures = Burst(server, c.Tls ? tlsPort : plainPort, count, c.Tls ? tls : nullptr, c.Speak);
        worstAfter = std::max(worstAfter, c.Figures.AfterCloseKiB);
        std::printf(
            "%-38s %5.1f KiB a connection (from %.1f MiB); %5.1f MiB over that after they closed%s%s\n",
            c.Name, c.Figures.PerConnectionKiB, start / 1024.0, c.Figures.AfterCloseKiB / 1024.0,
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
    std::printf("after a burst closed: at most %.1f MiB over the start (goal: at most 64)\n",
                worstAfter / 1024.0);

    SSL_CTX_free(tls);
    std::filesystem::remove_all(store);
    return 0;
}
