// HTTPS set up as an administrator does it by hand: a certificate of the company's own authority put into
// the machine store with openssl and the shell, bound to the port by the netsh helper, and the console
// run serving the portal with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "e2e/E2eKit.h"

namespace {

using namespace e2e;

constexpr const char* AppId = "{6F1C2A7E-3B9D-4E58-A0C4-9D2E7B15F3A8}";

class HttpsSetUpRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(SharedDemoDatabase(), Database);
        WriteConnectionsFile(Connections, Database);
    }

    // Runs a shell script in the work folder; its output on failure.
    void Shell(const std::string& script) {
        const TRunResult run = RunProgram({"/bin/sh", "-ec", "cd '" + Env.Work("") + "'\n" + script});
        ASSERT_EQ(run.ExitCode, 0) << script << "\n" << run.Output;
    }
    // The company's authority (ca.crt) and a server certificate for localhost that it signed, as the
    // chain file and key file an authority or an ACME client hands out; then the store file named by the
    // thumbprint, made as the README makes it. Returns the thumbprint. AChainLineEnd false: the chain file
    // lacks the line end after its last line, as some authorities' portals give it.
    std::string StoreCompanyCertificate(bool AChainLineEnd = true) {
        Shell(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj '/CN=Firma CA' -keyout ca.key -out ca.crt 2>/dev/null\n"
            "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
            "-keyout privkey.pem -out server.csr 2>/dev/null\n"
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > "
            "server.ext\n"
            "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile server.ext -out server.crt 2>/dev/null\n"
            + std::string(AChainLineEnd ? "cat server.crt ca.crt > fullchain.pem\n"
                                        : "printf %s \"$(cat server.crt ca.crt)\" > fullchain.pem\n"));
        return StoreChain("privkey.pem");
    }
    // The README's step 2 on fullchain.pem and the key file, with the store moved. Returns the thumbprint.
    std::string StoreChain(const std::string& AKeyFile) {
        Shell("chain=fullchain.pem key=" + AKeyFile +
              "\n"
              "thumbprint=$(openssl x509 -in \"$chain\" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')\n"
              "mkdir -p \"$ZEQ_MACHINE_ROOT/certs\"\n"
              "cat \"$chain\" \"$key\" > \"$ZEQ_MACHINE_ROOT/certs/$thumbprint.pem\"\n"
              "chmod 600 \"$ZEQ_MACHINE_ROOT/certs/$thumbprint.pem\"\n"
              "echo $thumbprint > thumbprint\n");
        std::string thumbprint = ReadText(Env.Work("thumbprint"));
        thumbprint.pop_back();
        return thumbprint;
    }
    // The certificate renewed by the same authority with a new key (new-privkey.pem), stored as the README
    // stores it but with the key file given. Returns the new thumbprint.
    std::string StoreRenewedCertificate(const std::string& AKeyFile) {
        Shell(
            "[ -e new.crt ] || { openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-subj /CN=localhost -keyout new-privkey.pem -out new.csr 2>/dev/null\n"
            "openssl x509 -req -in new.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile server.ext -out new.crt 2>/dev/null; }\n"
            "cat new.crt ca.crt > fullchain.pem\n");
        return StoreChain(AKeyFile);
    }
    // netsh http <verb> sslcert for the port, as the README gives it.
    TRunResult SslCert(const std::string& AVerb, const std::string& AThumbprint) const {
        return RunProgram({NetshExe(), "http", AVerb, "sslcert", "ipport=0.0.0.0:" + std::to_string(Port),
                           "certhash=" + AThumbprint, "appid=" + std::string(AppId)});
    }
    // The thumbprint of the certificate the server on the port serves (empty when none).
    std::string ServedThumbprint() const {
        std::string out = RunProgram({"/bin/sh", "-c",
                                      "openssl s_client -connect 127.0.0.1:" + std::to_string(Port) +
                                          " -servername localhost </dev/null 2>/dev/null | openssl x509 -noout "
                                          "-fingerprint -sha1 2>/dev/null | sed 's/.*=//; s/://g'"})
                              .Output;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::vector<std::string> Console() const {
        return {ServerExe(), "/konsola", "/https", "/port=" + std::to_string(Port),
                "/polaczenia=" + Connections};
    }
    std::string Url(const std::string& path) const {
        return "https://localhost:" + std::to_string(Port) + path;
    }

    THermeticEnvironment Env;
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    int Port = FreePort();
};

TEST_F(HttpsSetUpRun, UnboundItsStartNamesThePortBoundItServesPageAndScriptWholeAndSendsPlainHttpToHttps) {
    const std::string thumbprint = StoreCompanyCertificate();

    const TRunResult unbound = RunProgram(Console(), "\n");
    EXPECT_EQ(unbound.ExitCode, 1);
    EXPECT_EQ(unbound.Output.rfind("Velmora nie uruchomił się: Nie można nasłuchiwać na adresie https://+:" +
                                       std::to_string(Port) + "/: ",
                                   0),
              0u)
        << unbound.Output;

    const TRunResult bind =
        RunProgram({NetshExe(), "http", "add", "sslcert", "ipport=0.0.0.0:" + std::to_string(Port),
                    "certhash=" + thumbprint, "appid=" + std::string(AppId)});
    ASSERT_EQ(bind.ExitCode, 0) << bind.Output;
    TProgram server(Console());
    ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();

    // Trusted through the company's authority alone, as a phone that installed it.
    const std::string web = std::string(QUILL_TEST_DATA) + "/../web/";
    for (const auto& [path, file] : {std::pair{"/", "index.html"}, std::pair{"/app.js", "app.js"}}) {
        SCOPED_TRACE(path);
        const THttpAnswer answer = HttpGet(Url(path), Env.Work("ca.crt"));
        ASSERT_EQ(answer.Code, CURLE_OK) << curl_easy_strerror(answer.Code);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_TRUE(answer.Body == ReadText(web + file)) << answer.Body.size() << " bytes";
    }
    // Someone who typed http:// is told what to use.
    const THttpAnswer plain = HttpGet("http://localhost:" + std::to_string(Port) + "/");
    EXPECT_EQ(plain.Status, 400);
    EXPECT_EQ(plain.Body,
              "Ten port przyjmuje tylko HTTPS - użyj adresu https://.\r\n"
              "This port accepts HTTPS only - use an https:// address.\r\n");
    server.Write("\n");
    EXPECT_EQ(server.WaitExit(), 0) << server.Output();
}

TEST_F(HttpsSetUpRun, AKeyFileOthersMayReadIsNamedInTheLogAtStart) {
    const std::string thumbprint = StoreCompanyCertificate();
    const TRunResult bind =
        RunProgram({NetshExe(), "http", "add", "sslcert", "ipport=0.0.0.0:" + std::to_string(Port),
                    "certhash=" + thumbprint, "appid=" + std::string(AppId)});
    ASSERT_EQ(bind.ExitCode, 0) << bind.Output;
    const std::string file = Env.MachineStore() + "/certs/" + thumbprint + ".pem";
    const std::string warning =
        "[OSTRZEŻENIE] Serwer HTTP - do pliku certyfikatu z kluczem prywatnym " + file +
        " mają dostęp także inni użytkownicy niż jego właściciel - ustaw uprawnienia 600 "
        "(chmod 600).\r\n";
    for (const mode_t mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        const size_t logged = Env.Log().size();
        TProgram server(Console());
        ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();
        EXPECT_EQ(HttpGet(Url("/"), Env.Work("ca.crt")).Status, 200);  // served all the same
        server.Write("\n");
        EXPECT_EQ(server.WaitExit(), 0) << server.Output();
        const std::string log = Env.Log().substr(logged);
        EXPECT_EQ(log.find(warning) != std::string::npos, mode == 0644) << log;
    }
}

// The likely slip at renewal: the new chain put together with the old key. The helper refuses to bind
// it, naming the file and the key; a bound file whose key was swapped later stops the start with the same
// words (on the console and in the log), not as a fault of the address.
TEST_F(HttpsSetUpRun, ACertificateFileWithAnotherCertificatesKeyIsNamedByTheHelperAndAtStart) {
    const std::string thumbprint = StoreCompanyCertificate();
    Shell(
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
        "-keyout new-privkey.pem -out new.csr 2>/dev/null\n"
        "openssl x509 -req -in new.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server.ext -out new.crt 2>/dev/null\n"
        "cat new.crt ca.crt > fullchain.pem\n"
        "thumbprint=$(openssl x509 -in fullchain.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')\n"
        "cat fullchain.pem privkey.pem > \"$ZEQ_MACHINE_ROOT/certs/$thumbprint.pem\"\n"
        "chmod 600 \"$ZEQ_MACHINE_ROOT/certs/$thumbprint.pem\"\n"
        "echo $thumbprint > thumbprint\n");
    std::string renewed = ReadText(Env.Work("thumbprint"));
    renewed.pop_back();
    const auto bind = [&](const std::string& hash) {
        return RunProgram({NetshExe(), "http", "add", "sslcert", "ipport=0.0.0.0:" + std::to_string(Port),
                           "certhash=" + hash, "appid=" + std::string(AppId)});
    };
    const TRunResult refused = bind(renewed);
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Output, "Dodawanie certyfikatu SSL nie powiodło się: klucz prywatny w pliku " +
                                  Env.MachineStore() + "/certs/" + renewed + ".pem nie pasuje do certyfikatu o odcisku " +
                                  renewed + ".\n");

    const TRunResult bound = bind(thumbprint);
    ASSERT_EQ(bound.ExitCode, 0) << bound.Output;
    const std::string file = Env.MachineStore() + "/certs/" + thumbprint + ".pem";
    Shell("cat server.crt ca.crt new-privkey.pem > '" + file + "'");
    const TRunResult start = RunProgram(Console(), "\n");
    EXPECT_EQ(start.ExitCode, 1);
    const std::string fault = "Nie można nasłuchiwać na adresie https://+:" + std::to_string(Port) +
                              "/: Brak klucza prywatnego certyfikatu albo klucz nie pasuje do certyfikatu (kod 1312) "
                              "Certyfikat HTTPS: klucz prywatny w pliku " +
                              file + " nie pasuje do certyfikatu o odcisku " + thumbprint +
                              " - zapisz w tym pliku łańcuch certyfikatu i jego własny klucz prywatny "
                              "(cat fullchain.pem privkey.pem).";
    EXPECT_EQ(start.Output, "Velmora nie uruchomił się: " + fault + "\r\n");
    EXPECT_NE(Env.Log().find("Velmora nie uruchomił się: " + fault), std::string::npos) << Env.Log();
}

// The service way on a server: /instaluj with a stand-in for systemd. A mount namespace of the install's
// own puts a unit folder of the test's, a running-systemd marker and a stand-in systemctl where the
// service manager looks for them; the stand-in starts the unit's program with the unit's environment
// only, as systemd does, plus the sanitizers' settings of the test (so a sanitized service writes its
// reports where the run looks for them), and waits for its readiness notice on the notify socket. A
// watcher of the stand-in's own waits for the service's end and notes its exit code in "ended"; a stop
// (or restart) fails, naming it, when the service ended with any code but 0.
const char* const StandInSystemctl = R"py(#!/usr/bin/python3
import os, shlex, signal, socket, subprocess, sys, time
here = "@HERE@"
verb, unit = sys.argv[1], sys.argv[-1]
with open(os.path.join(here, "calls"), "a") as calls:
    calls.write(" ".join(sys.argv[1:]) + "\n")

def running():
    try:
        pid = int(open(os.path.join(here, "pid")).read())
        with open("/proc/%d/stat" % pid) as stat:
            return pid if stat.read().rsplit(")", 1)[1].split()[0] != "Z" else 0
    except (OSError, ValueError):
        return 0

def watch(program, env):
    with open(os.path.join(here, "service.out"), "ab") as out:
        child = subprocess.Popen(program, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    open(os.path.join(here, "pid"), "w").write(str(child.pid))
    code = child.wait()
    with open(os.path.join(here, "ended"), "a") as ended:
        ended.write("%d\n" % (code if code >= 0 else 128 - code))

def stop():
    pid = running()
    if pid:
        os.kill(pid, signal.SIGTERM)
    deadline = time.time() + 60
    while os.path.exists(os.path.join(here, "watcher")) and time.time() < deadline:
        time.sleep(0.05)
    try:
        codes = open(os.path.join(here, "ended")).read().split()
    except OSError:
        codes = []
    if os.path.exists(os.path.join(here, "watcher")):
        print("the service did not end within 60 s of its stop", file=sys.stderr)
        return 1
    if codes and codes[-1] != "0":
        print("the service ended with %s" % codes[-1], file=sys.stderr)
        return 1
    return 0

def start():
    program, env = None, {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
    for line in open(os.path.join(here, "sanitizers")).read().splitlines():
        name, value = line.split("=", 1)
        env[name] = value
    for line in open(os.path.join(here, "units", unit)).read().splitlines():
        if line.startswith("ExecStart="):
            program = shlex.split(line[len("ExecStart="):])
        elif line.startswith("Environment="):
            for word in shlex.split(line[len("Environment="):]):
                name, value = word.split("=", 1)
                env[name] = value
    notify = os.path.join(here, "notify")
    if os.path.exists(notify):
        os.unlink(notify)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(notify)
    sock.settimeout(0.1)
    env["NOTIFY_SOCKET"] = notify
    watcher = os.path.join(here, "watcher")
    open(watcher, "w").close()
    if os.path.exists(os.path.join(here, "pid")):
        os.unlink(os.path.join(here, "pid"))
    if os.fork() == 0:
        # Outlives this call: holds none of its caller's pipes open.
        os.setsid()
        sock.close()
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        try:
            watch(program, env)
        finally:
            os.unlink(watcher)
            os._exit(0)
    deadline = time.time() + 60
    ready = False
    while time.time() < deadline and os.path.exists(watcher):
        if ready and running():
            return 0
        try:
            ready = b"READY=1" in sock.recv(4096) or ready
        except socket.timeout:
            pass
    return 1

if verb == "is-active":
    sys.exit(0 if running() else 3)
if verb in ("stop", "restart"):
    stopped = stop()
    if stopped != 0:
        sys.exit(stopped)
if verb in ("start", "restart"):
    sys.exit(start())
)py";

class HttpsServiceInstallRun : public HttpsSetUpRun {
protected:
    void SetUp() override {
        HttpsSetUpRun::SetUp();
        std::filesystem::create_directories(Systemd + "/units");
        WriteText(StandIn, std::regex_replace(std::string(StandInSystemctl), std::regex("@HERE@"), Systemd));
        std::filesystem::permissions(StandIn, std::filesystem::perms(0755));
        std::string sanitizers;
        for (char** variable = environ; *variable; ++variable) {  // ASAN_OPTIONS, UBSAN_OPTIONS, ...
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            if (name.size() > 11 && name.ends_with("SAN_OPTIONS")) sanitizers += entry + "\n";
        }
        WriteText(Systemd + "/sanitizers", sanitizers);
    }
    // Every end of the service, a restart's and one the service came to by itself included, was with 0.
    void TearDown() override {
        const TRunResult stop = RunProgram({StandIn, "stop", "ZEQQuillmere.service"});
        EXPECT_EQ(stop.ExitCode, 0) << stop.Output << ReadText(Systemd + "/service.out");
        const std::string ended = ReadText(Systemd + "/ended");
        EXPECT_EQ(ended.find_first_not_of("0\n"), std::string::npos)
            << ended << ReadText(Systemd + "/service.out");
    }

    // Quillmere /instaluj under the stand-in systemd (mount -n: the real /run keeps no note of the mounts);
    // AEnv: arguments of env(1) for it (a current folder, variables).
    TRunResult Install(const std::string& AThumbprint, const std::vector<std::string>& AEnv = {}) const {
        std::vector<std::string> args = {
            "/usr/bin/unshare",
            "--mount",
            "--propagation",
            "private",
            "/bin/sh",
            "-ec",
            "mount -n -t tmpfs tmpfs /run/systemd\nmkdir /run/systemd/system\n"
            "mount -n --bind \"$0/units\" /etc/systemd/system\n"
            "mount -n --bind \"$0/systemctl\" /usr/bin/systemctl\nshift\nexec \"$@\"",
            Systemd,
            "-",
            "/usr/bin/env"};
        args.insert(args.end(), AEnv.begin(), AEnv.end());
        args.insert(args.end(), {ServerExe(), "/instaluj", "/https", "/port=" + std::to_string(Port),
                                 "/certyfikat=" + AThumbprint, "/polaczenia=" + Connections});
        return RunProgram(args);
    }
    TRunResult Restart() const { return RunProgram({StandIn, "restart", "ZEQQuillmere.service"}); }
    std::string Installed() const {
        return "Zainstalowano usługę ZEQQuillmere (ZEQ Velmora - serwer). Ustawienia: " + Env.IniFile() + ".";
    }

    std::string Systemd = Env.Work("systemd");
    std::string StandIn = Systemd + "/systemctl";
};

TEST_F(HttpsServiceInstallRun, AServiceInstalledWithAMovedMachineStoreServesItsBinding) {
    const std::string thumbprint = StoreCompanyCertificate();
    const TRunResult install = Install(thumbprint);
    EXPECT_EQ(install.ExitCode, 0) << install.Output << ReadText(Systemd + "/service.out");
    EXPECT_EQ(install.Output.rfind(Installed(), 0), 0u) << install.Output;
    EXPECT_NE(ReadText(Systemd + "/units/ZEQQuillmere.service")
                  .find("Environment=\"ZEQ_MACHINE_ROOT=" + Env.MachineStore() + "\"\n"),
              std::string::npos);
    EXPECT_EQ(ServedThumbprint(), thumbprint);
    EXPECT_EQ(HttpGet(Url("/"), Env.Work("ca.crt")).Status, 200);
}

// The README's renewal with the service: the slip of the new chain with the old key is refused in the
// helper's words, on the console and in the log; the binding and the saved thumbprint stay, so the
// running service and its next start serve the old certificate until the file is mended.
TEST_F(HttpsServiceInstallRun, ARefusedRenewalLeavesTheServiceAndItsNextStartOnTheOldCertificate) {
    const std::string old = StoreCompanyCertificate();
    const TRunResult first = Install(old);
    ASSERT_EQ(first.ExitCode, 0) << first.Output;
    const std::string renewed = StoreRenewedCertificate("privkey.pem");
    const std::string refusal = "Dodawanie certyfikatu SSL nie powiodło się: klucz prywatny w pliku " +
                                Env.MachineStore() + "/certs/" + renewed + ".pem nie pasuje do certyfikatu o odcisku " +
                                renewed + ".";
    const TRunResult slip = Install(renewed);
    EXPECT_EQ(slip.ExitCode, 1);
    for (const std::string& said :
         {std::string("\r\nUsługa nie uruchomiła się: Uruchomione jest już wystąpienie usługi"),
          "\r\nNie wykonano poleceń (sprawdź certyfikat i uprawnienia):\r\n  netsh http add sslcert ipport=0.0.0.0:" +
              std::to_string(Port) + " certhash=" + renewed + " appid=" + AppId + " certstorename=MY\r\n    " + refusal +
              "\r\nDotychczasowe powiązanie certyfikatu z portem " + std::to_string(Port) + " (odcisk " + old +
              ") i odcisk w ustawieniach pozostają bez zmian.\r\n"})
        EXPECT_NE(slip.Output.find(said), std::string::npos) << slip.Output;
    EXPECT_NE(Env.Log().find(refusal), std::string::npos) << Env.Log();
    EXPECT_NE(ReadText(Env.IniFile()).find("Certyfikat=" + old), std::string::npos);
    EXPECT_EQ(ServedThumbprint(), old);
    ASSERT_EQ(Restart().ExitCode, 0) << ReadText(Systemd + "/service.out");
    EXPECT_EQ(ServedThumbprint(), old);

    ASSERT_EQ(StoreRenewedCertificate("new-privkey.pem"), renewed);
    const TRunResult mended = Install(renewed);
    EXPECT_EQ(mended.ExitCode, 1) << mended.Output;  // only because the service already runs
    EXPECT_EQ(mended.Output.find("Nie wykonano"), std::string::npos) << mended.Output;
    ASSERT_EQ(Restart().ExitCode, 0) << ReadText(Systemd + "/service.out");
    EXPECT_EQ(ServedThumbprint(), renewed);
    EXPECT_EQ(HttpGet(Url("/"), Env.Work("ca.crt")).Status, 200);
}

// /instaluj again, with a renewed certificate, over the unit of an earlier install that named no store
// (written before the store was named) or other folders: the unit gets this run's data folder and store,
// typed relative or not, says so, and the restarted service serves the certificate this run bound.
TEST_F(HttpsServiceInstallRun, AnInstallOverAnEarlierUnitGivesTheServiceThisRunsFolders) {
    const std::string old = StoreCompanyCertificate();
    const std::string renewed = StoreRenewedCertificate("new-privkey.pem");
    Shell("mkdir -p old-machine && cp -r \"$ZEQ_MACHINE_ROOT/certs\" old-machine/");
    const std::string oldFolders[] = {"ProgramData=" + Env.Work("old-data"),
                                      "ZEQ_MACHINE_ROOT=" + Env.Work("old-machine")};
    const std::string setData = "Ustawiono zmienną środowiska usługi ProgramData=" + Env.ProgramData() + ".";
    const std::string setStore =
        "Ustawiono zmienną środowiska usługi ZEQ_MACHINE_ROOT=" + Env.MachineStore() + ".";
    struct Case {
        const char* Name;
        std::vector<std::string> First;  // env(1) arguments of the earlier install
        bool StoreLineDropped;           // from the earlier install's unit
        std::vector<std::string> Again;
        std::vector<std::string> Said;
    } cases[] = {
        {"a unit without the store", {}, true, {}, {setStore}},
        {"a unit of other folders", {oldFolders[0], oldFolders[1]}, false, {}, {setData, setStore}},
        {"relative folders",
         {oldFolders[0], oldFolders[1]},
         false,
         {"-C", Env.Work(""), "ProgramData=data", "ZEQ_MACHINE_ROOT=./machine"},
         {setData, setStore}},
    };
    const std::string unit = Systemd + "/units/ZEQQuillmere.service";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RunProgram({StandIn, "stop", "ZEQQuillmere.service"});
        std::filesystem::remove(unit);
        const TRunResult first = Install(old, c.First);
        ASSERT_EQ(first.ExitCode, 0) << first.Output << ReadText(Systemd + "/service.out");
        if (c.StoreLineDropped) Shell("sed -i /ZEQ_MACHINE_ROOT/d '" + unit + "'");
        ASSERT_EQ(ServedThumbprint(), old);

        const size_t logged = Env.Log().size();
        const TRunResult again = Install(renewed, c.Again);
        EXPECT_EQ(again.ExitCode, 1) << again.Output;  // only because the service already runs
        for (const std::string& said : c.Said) {
            EXPECT_NE(again.Output.find("\r\n" + said + "\r\n"), std::string::npos) << again.Output;
            EXPECT_NE(Env.Log().find("[INFORMACJA] Instalacja usługi - " + said + "\r\n", logged),
                      std::string::npos)
                << Env.Log().substr(logged);
        }
        for (const std::string& line : {"Environment=\"ProgramData=" + Env.ProgramData() + "\"\n",
                                        "Environment=\"ZEQ_MACHINE_ROOT=" + Env.MachineStore() + "\"\n"})
            EXPECT_NE(ReadText(unit).find(line), std::string::npos) << ReadText(unit);
        ASSERT_EQ(Restart().ExitCode, 0) << ReadText(Systemd + "/service.out");
        EXPECT_EQ(ServedThumbprint(), renewed);
        EXPECT_EQ(HttpGet(Url("/"), Env.Work("ca.crt")).Status, 200);
    }
}

// Renewal by the console as the README gives it: update replaces the binding only with a file the helper
// accepts, so the slip of the new chain with the old key leaves the port serving the old certificate.
TEST_F(HttpsSetUpRun, RenewalByTheConsoleReplacesTheBindingOnlyWithAFileTheHelperAccepts) {
    const std::string old = StoreCompanyCertificate();
    ASSERT_EQ(SslCert("add", old).ExitCode, 0);
    const std::string renewed = StoreRenewedCertificate("privkey.pem");
    const TRunResult refused = SslCert("update", renewed);
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Output, "Aktualizowanie certyfikatu SSL nie powiodło się: klucz prywatny w pliku " +
                                  Env.MachineStore() + "/certs/" + renewed +
                                  ".pem nie pasuje do certyfikatu o odcisku " + renewed + ".\n");
    for (const bool mended : {false, true}) {
        SCOPED_TRACE(mended);
        if (mended) {
            ASSERT_EQ(StoreRenewedCertificate("new-privkey.pem"), renewed);
            const TRunResult updated = SslCert("update", renewed);
            ASSERT_EQ(updated.ExitCode, 0) << updated.Output;
        }
        TProgram server(Console());
        ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();
        EXPECT_EQ(ServedThumbprint(), mended ? renewed : old);
        EXPECT_EQ(HttpGet(Url("/"), Env.Work("ca.crt")).Status, 200);
        server.Write("\n");
        EXPECT_EQ(server.WaitExit(), 0) << server.Output();
    }
}

// Step 2's cat on a chain file without its last line end runs the key's BEGIN line onto the chain's END
// line: the helper binds that file and the start serves it.
TEST_F(HttpsSetUpRun, AChainWithoutItsLastLineEndIsBoundAndServed) {
    const std::string thumbprint = StoreCompanyCertificate(false);
    ASSERT_NE(ReadText(Env.MachineStore() + "/certs/" + thumbprint + ".pem").find("----------BEGIN"),
              std::string::npos);
    const TRunResult bind = SslCert("add", thumbprint);
    ASSERT_EQ(bind.ExitCode, 0) << bind.Output;
    TProgram server(Console());
    ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();
    EXPECT_EQ(ServedThumbprint(), thumbprint);
    EXPECT_EQ(HttpGet(Url("/"), Env.Work("ca.crt")).Status, 200);
    server.Write("\n");
    EXPECT_EQ(server.WaitExit(), 0) << server.Output();
}

}  // namespace
