#pragma once
// What the end-to-end tests share: the built executables, a child process with its standard input held
// open and its output collected, a hermetic data folder (ProgramData and the machine store in a
// temporary folder), free ports, an HTTP(S) client and direct access to the SQLite file.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/httpapi/ReservedPort.h"

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

constexpr auto MaxWait = 60s;  // bound of every wait for the server; never reached when things work

inline std::string BuiltFile(const std::string& relative) {
    return std::string(QUILL_BUILD_DIR) + "/" + relative;
}
inline std::string ServerExe() {
    return BuiltFile("src/host/Quillmere");
}
inline std::string NetshExe() {
    return BuiltFile("src/host/netsh");
}
inline std::string DemoDbExe() {
    return BuiltFile("tools/demo-db/quill-demo-db");
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

using rawhttp::FreePort;

// A running program: standard input is a pipe kept open until CloseInput, standard output and error
// are collected together. The destructor stops a program still running with SIGTERM (a server's
// orderly stop, which a sanitizer ends with its report) and kills it when that stop does not end it.
// A program that ended with a code other than 0 which the test never took from WaitExit fails the test
// from the destructor: a crash, a sanitizer's exit code or a failed stop is never passed over.
class TProgram {
public:
    explicit TProgram(const std::vector<std::string>& args) : FName(args.at(0)) {
        signal(SIGPIPE, SIG_IGN);  // writing to a program that ended must fail, not end the test
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        FInput = in[1];
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + args[0]);
        }
        FReader = std::thread([this, fd = out[0]] { ReadAll(fd); });
    }
    ~TProgram() {
        std::string fault;  // why the program's end fails the test
        if (FExitCode == NotEnded && !FWaitRanOut) {
            Signal(SIGTERM);
            if (WaitUntilEnded() && FExitCode != 0) fault = "ended with " + std::to_string(FExitCode) + " at its stop";
            FExitTaken = true;
        }
        if (FExitCode == NotEnded) {
            kill(FPid, SIGKILL);
            Reap(0);
            if (!FWaitRanOut) fault = "did not end at SIGTERM and was killed";
        } else if (!FExitTaken && FExitCode != 0) {
            fault = "ended with " + std::to_string(FExitCode) + ", which the test never looked at";
        }
        CloseInput();
        FReader.join();
        if (!fault.empty()) ADD_FAILURE() << FName << " " << fault << "\n" << FOutput;
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    pid_t Pid() const { return FPid; }
    std::string Output() {
        std::lock_guard lock(FMutex);
        return FOutput;
    }
    // True once the output holds the text; false when the program ended or the wait ran out first.
    bool WaitForOutput(const std::string& text) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, MaxWait, [&] {
            return FOutput.find(text) != std::string::npos || FOutputClosed;
        }) && FOutput.find(text) != std::string::npos;
    }
    void Write(const std::string& text) {
        if (::write(FInput, text.data(), text.size()) != ssize_t(text.size()))
            throw std::runtime_error("write to the program failed");
    }
    void CloseInput() {
        if (FInput >= 0) close(FInput);
        FInput = -1;
    }
    void Signal(int signal) { kill(FPid, signal); }
    bool Running() { return FExitCode == NotEnded && !Reap(WNOHANG); }
    // The exit code (128 + signal for a program ended by a signal); -1 when the wait ran out, after
    // which the program is killed.
    int WaitExit() {
        if (!WaitUntilEnded()) {
            FWaitRanOut = true;
            return -1;
        }
        std::unique_lock lock(FMutex);  // the whole output, up to its end
        FChanged.wait_for(lock, MaxWait, [&] { return FOutputClosed; });
        FExitTaken = true;
        return FExitCode;
    }

private:
    static constexpr int NotEnded = -1000;

    bool WaitUntilEnded() {
        const auto deadline = std::chrono::steady_clock::now() + MaxWait;
        while (FExitCode == NotEnded && !Reap(WNOHANG)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    void ReadAll(int fd) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard lock(FMutex);
            if (n <= 0) {
                FOutputClosed = true;
                FChanged.notify_all();
                break;
            }
            FOutput.append(buffer, size_t(n));
            FChanged.notify_all();
        }
        close(fd);
    }
    bool Reap(int options) {
        int status = 0;
        if (waitpid(FPid, &status, options) != FPid) return false;
        FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    std::string FName;
    pid_t FPid = -1;
    int FInput = -1;
    int FExitCode = NotEnded;
    bool FExitTaken = false;  // the test had the exit code from WaitExit, or the destructor judged it
    bool FWaitRanOut = false;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::string FOutput;
    bool FOutputClosed = false;
    std::thread FReader;
};

// The threads of the program that sleep in the kernel's timed sleep now, by id; `shown` tells whether
// the kernel showed any thread's system call at all.
inline std::set<std::string> ThreadsInTimedSleep(pid_t pid, bool& shown, std::error_code& error) {
    std::set<std::string> asleep;
    shown = false;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string call;  // the system call's number, or "running"
        std::ifstream(task.path() / "syscall") >> call;
        shown = shown || !call.empty();
        bool sleeping = call == std::to_string(SYS_clock_nanosleep);
#ifdef SYS_nanosleep
        sleeping = sleeping || call == std::to_string(SYS_nanosleep);
#endif
        if (sleeping) asleep.insert(task.path().filename().string());
    }
    return asleep;
}

// The threads that sleep before a request is sent: a sanitizer's background thread sleeps in a loop,
// so a short look collects it even when it happens to be awake at one moment.
inline std::set<std::string> ThreadsAlreadyAsleep(pid_t pid) {
    std::set<std::string> asleep;
    for (int look = 0; look < 20; ++look) {
        bool shown = false;
        std::error_code error;
        asleep.merge(ThreadsInTimedSleep(pid, shown, error));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return asleep;
}

// True once a thread of the program that was not in `asleepBefore` sleeps in the kernel's timed sleep,
// as SQLite does while it waits for a database lock (an idle server's threads wait on sockets, futexes
// and signals instead); false when the program ended or the wait ran out first. Where the kernel does
// not show the threads' system calls, a pause stands in.
inline bool WaitForASleepingThread(pid_t pid, const std::set<std::string>& asleepBefore) {
    const auto deadline = std::chrono::steady_clock::now() + MaxWait;
    while (std::chrono::steady_clock::now() < deadline) {
        bool shown = false;
        std::error_code error;
        for (const std::string& thread : ThreadsInTimedSleep(pid, shown, error))
            if (!asleepBefore.count(thread)) return true;
        if (error) return false;
        if (!shown) {
            std::this_thread::sleep_for(1s);
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The CPU time each thread of the program has used so far, in clock ticks, by thread id.
inline std::map<std::string, long> ThreadCpuTicks(pid_t pid) {
    std::map<std::string, long> ticks;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = ReadText((task.path() / "stat").string());
        const size_t nameEnd = stat.rfind(')');  // the thread's name may hold blanks and parentheses
        if (nameEnd == std::string::npos) continue;
        std::istringstream fields(stat.substr(nameEnd + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        if (fields >> user >> system) ticks[task.path().filename().string()] = user + system;
    }
    return ticks;
}

// True once one thread of the program has used `seconds` of CPU more than in `before` (only
// CPU-bound work such as a key derivation uses that much: an idle server's threads wait); false when
// the program ended or the wait ran out first.
inline bool WaitForABusyThread(pid_t pid, const std::map<std::string, long>& before, double seconds) {
    const long needed = long(seconds * double(sysconf(_SC_CLK_TCK)));
    const auto deadline = std::chrono::steady_clock::now() + MaxWait;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::map<std::string, long> now = ThreadCpuTicks(pid);
        if (now.empty()) return false;
        for (const auto& [thread, ticks] : now) {
            const auto earlier = before.find(thread);
            if (ticks - (earlier == before.end() ? 0 : earlier->second) >= needed) return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct TRunResult {
    int ExitCode = -1;
    std::string Output;
};

// Runs a program to its end with the given input (then the end of input).
inline TRunResult RunProgram(const std::vector<std::string>& args, const std::string& input = "") {
    TProgram program(args);
    try {
        if (!input.empty()) program.Write(input);
    } catch (const std::runtime_error&) {
        // A program that fails its start may end before its input is written; its exit code and output
        // tell the test what happened.
    }
    program.CloseInput();
    TRunResult result;
    result.ExitCode = program.WaitExit();
    result.Output = program.Output();
    return result;
}

// A fresh folder under /tmp, removed with the object.
class TTempDir {
public:
    TTempDir() {
        char pattern[] = "/tmp/quill-e2e-XXXXXX";
        FPath = mkdtemp(pattern);
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// The process environment of a hermetic run: ProgramData, the machine store and the home folder in a
// temporary folder (children inherit it), no service manager socket; the earlier values come back after.
class THermeticEnvironment {
public:
    THermeticEnvironment() {
        Set("ProgramData", ProgramData());
        Set("ZEQ_MACHINE_ROOT", MachineStore());
        Set("HOME", Home());
        std::filesystem::create_directory(Home());
        Set("NOTIFY_SOCKET", std::nullopt);
    }
    ~THermeticEnvironment() {
        for (const auto& [name, value] : FSaved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    THermeticEnvironment(const THermeticEnvironment&) = delete;
    THermeticEnvironment& operator=(const THermeticEnvironment&) = delete;

    std::string ProgramData() const { return FRoot.File("data"); }
    std::string MachineStore() const { return FRoot.File("machine"); }
    std::string Home() const { return FRoot.File("home"); }
    std::string Work(const std::string& name) const { return FRoot.File(name); }
    std::string ServerFolder() const { return ProgramData() + "/ZEQ Software/Quillmere"; }
    std::string IniFile() const { return ServerFolder() + "/Quillmere.ini"; }
    std::string Log() const { return ReadText(ServerFolder() + "/Quillmere.log"); }

private:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* earlier = getenv(name.c_str());
        FSaved.emplace_back(name, earlier ? std::optional<std::string>(earlier) : std::nullopt);
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    TTempDir FRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// A plain-text connections file whose default connection "Demo" is the SQLite file; AOptions are
// further lines of its section.
inline void WriteConnectionsFile(const std::string& path, const std::string& database,
                                 const std::string& options = "") {
    WriteText(path, "[General]\r\nDefault=Demo\r\n[Connection:Demo]\r\nProvider=SQLite\r\nDatabase=" +
                        database + "\r\n" + options);
}

// Runs the demo tool on the SQLite file (created when missing) with the user's password and, when given,
// the demo employee's and his supervisor's.
inline TRunResult FillDemoDatabase(const std::string& database, const std::string& password,
                                   const std::string& employeePassword = "",
                                   const std::string& supervisorPassword = "") {
    std::string input = password + "\n";
    if (!employeePassword.empty()) input += employeePassword + "\n" + supervisorPassword + "\n";
    return RunProgram({DemoDbExe(), database}, input);
}

constexpr const char* DemoPassword = "haslo-demo";
constexpr const char* DemoEmployeePassword = "haslo-pracownika";
constexpr const char* DemoSupervisorPassword = "haslo-kierownika";

// The demo database filled in the folder; raises std::runtime_error with the tool's output when the tool
// fails.
inline std::string MadeDemoDatabase(const TTempDir& folder, const std::string& employeePassword,
                                    const std::string& supervisorPassword) {
    const TRunResult run =
        FillDemoDatabase(folder.File("demo.db"), DemoPassword, employeePassword, supervisorPassword);
    if (run.ExitCode != 0) throw std::runtime_error(run.Output);
    return folder.File("demo.db");
}

// The demo database (password "haslo-demo"), made once per test program in a folder removed at its end;
// tests copy it.
inline std::string SharedDemoDatabase() {
    static TTempDir folder;
    static const std::string file = MadeDemoDatabase(folder, "", "");
    return file;
}

// The same with the demo employee "pracownik" and his supervisor "kierownik" (DemoEmployeePassword,
// DemoSupervisorPassword).
inline std::string SharedStaffedDemoDatabase() {
    static TTempDir folder;
    static const std::string file = MadeDemoDatabase(folder, DemoEmployeePassword, DemoSupervisorPassword);
    return file;
}

// A second connection to the SQLite file, beside the server's.
class TSqliteFile {
public:
    explicit TSqliteFile(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(FDb, int(std::chrono::milliseconds(MaxWait).count()));  // the server may hold the file
    }
    ~TSqliteFile() { sqlite3_close(FDb); }
    TSqliteFile(const TSqliteFile&) = delete;
    TSqliteFile& operator=(const TSqliteFile&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }
    // The first column of every row, as text ("" for NULL).
    std::vector<std::string> Column(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
        std::vector<std::string> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* FDb = nullptr;
};

struct THttpAnswer {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string Body;
};

// A GET; for HTTPS the server's certificate is trusted through ACaFile.
inline THttpAnswer HttpGet(const std::string& url, const std::string& caFile = "",
                           const std::vector<std::string>& headerLines = {},
                           const std::string* postBody = nullptr) {
    THttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const std::string& line : headerLines) headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (postBody) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
    auto onBody = +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(MaxWait.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    answer.Code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// A POST of a JSON body over HTTP; the answer may have no body (a 503 of a stopping server).
inline THttpAnswer HttpPostJson(const std::string& url, const std::string& json) {
    return HttpGet(url, "", {"Content-Type: application/json"}, &json);
}

constexpr const char* UnknownApiPathBody =
    "{\"ok\":false,\"blad\":{\"kod\":\"brak\",\"komunikat\":\"Nieznana ścieżka API.\"}}";

}  // namespace e2e
