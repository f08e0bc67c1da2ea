// HTTPS set up as an administrator does it by hand: a certificate of the company's own authority put into
// the machine store with openssl and the shell, bound to the port by the netsh helper, and the console
// run serving the portal with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // thumbprint, made as the README makes it. Returns the thumbprint.
    std::string StoreCompanyCertificate() {
        Shell(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj '/CN=Firma CA' -keyout ca.key -out ca.crt 2>/dev/null\n"
            "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
            "-keyout privkey.pem -out server.csr 2>/dev/null\n"
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > "
            "server.ext\n"
            "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile server.ext -out server.crt 2>/dev/null\n"
            "cat server.crt ca.crt > fullchain.pem\n"
            // The README's commands, with the store moved
            "thumbprint=$(openssl x509 -in fullchain.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')\n"
            "mkdir -p \"$ZEQ_MACHINE_ROOT/certs\"\n"
            "cat fullchain.pem privkey.pem > \"$ZEQ_MACHINE_ROOT/certs/$thumbprint.pem\"\n"
            "chmod 600 \"$ZEQ_MACHINE_ROOT/certs/$thumbprint.pem\"\n"
            "echo $thumbprint > thumbprint\n");
        std::string thumbprint = ReadText(Env.Work("thumbprint"));
        thumbprint.pop_back();
        return thumbprint;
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

}  // namespace
