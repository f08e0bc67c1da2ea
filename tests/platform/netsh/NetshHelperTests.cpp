/*
 * Exercises the netsh helper, both as the built program and in-process through netsh::RunNetsh,
 * against a machine store that lives in a fresh temporary folder named to the store code by
 * ZEQ_MACHINE_ROOT. SSL bindings are added, updated and deleted, then read back with
 * machinestore::FindSslBinding; firewall rules are added and deleted by name, then read back with
 * machinestore::FirewallRules. A refused command must return 1, write nothing to its output
 * stream, begin its error stream with the expected message, and leave the store unchanged. Store
 * files holding a chain and a key in various layouts are bound, then served by building the TLS
 * context for port 8444 and comparing its certificate's SHA-1 digest with the thumbprint.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "core/Text.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/httpapi/TlsContext.h"
#include "platform/netsh/NetshCommand.h"
#include "platform/netsh/TestCertificate.h"
#include "platform/service/ChildProcess.h"

namespace {

// The built helper program; Run puts it first in the argument list, so it arrives as the child's
// argv[0].
const std::string Helper = std::string(QUILL_BUILD_DIR) + "/src/host/netsh";
// The application id in its braced form, stored as given; the case that passes it without braces
// must be refused.
const std::string AppId = "{6F1C2A7E-3B9D-4E58-A0C4-9D2E7B15F3A8}";

class NetshHelper : public ::testing::Test {
protected:
    // Each test gets its own store root, so bindings and rules never leak from one test into the
    // next.
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/quill-netsh-XXXXXX";
        Root = mkdtemp(tmpl);
        // Overwrite is 1, so a value left in the environment is replaced; helper children inherit
        // the variable along with the rest of the environment.
        setenv("ZEQ_MACHINE_ROOT", Root.c_str(), 1);
    }
    void TearDown() override {
        // The variable is dropped before the folder is removed, so nothing later in the process
        // resolves the store to a deleted path.
        unsetenv("ZEQ_MACHINE_ROOT");
        std::filesystem::remove_all(Root);
    }

    // The line is split on single spaces, so no argument can contain a space; the firewall test
    // passes names with spaces as a ready-made vector for that reason.
    static int Run(const std::string& commandLine) {
        std::vector<std::string> args = SplitString(commandLine, ' ');
        args.insert(args.begin(), Helper);
        // Returns the helper's exit code: 0 on success and 1 on refusal, as the tests expect.
        return service::RunChildProcess(args, 60000);
    }

    std::string Root;
};

bool HasBinding(const std::string& ipPort, machinestore::TSslBinding& binding) {
    return machinestore::FindSslBinding(ipPort, binding);
}

}  // namespace

// The certhash is given in lower case and the keywords in both cases; the binding then holds the
// thumbprint as the store returned it, and the store name compares equal to MY regardless of case.
TEST_F(NetshHelper, BindsOnlyACertificateTheStoreHolds) {
    const std::string thumbprint = StoreTestCertificate(Root, "quill-test");
    ASSERT_FALSE(thumbprint.empty());
    // Lower-casing shows that the certhash is matched against the store without regard to case.
    const std::string lower = AsciiLowerCase(thumbprint);
    // The trailing certstorename=my is the fourth token, after the appid.
    EXPECT_EQ(Run("HTTP ADD SSLCERT IPPORT=0.0.0.0:8444 certhash=" + lower + " appid=" + AppId +
                  " certstorename=my"),
              0);
    machinestore::TSslBinding binding;
    ASSERT_TRUE(HasBinding("0.0.0.0:8444", binding));
    EXPECT_EQ(binding.CertHash, thumbprint);
    EXPECT_EQ(binding.AppId, AppId);
    EXPECT_TRUE(SameText(binding.CertStoreName, "MY"));

    // A second binding for the same address, and a certificate the store lacks, both fail.
    EXPECT_EQ(Run("http add sslcert ipport=0.0.0.0:8444 certhash=" + thumbprint + " appid=" + AppId), 1);
    // Forty hex digits has the length of a SHA-1 thumbprint, so this is refused only because the
    // store holds no such certificate, not because of its form.
    const std::string unknown(40, 'A');
    EXPECT_EQ(Run("http add sslcert ipport=0.0.0.0:9443 certhash=" + unknown + " appid=" + AppId), 1);
    // The refused add must not leave a partial binding behind.
    EXPECT_FALSE(HasBinding("0.0.0.0:9443", binding));

    // The first delete succeeds; the second returns 1 because the binding is already gone.
    EXPECT_EQ(Run("http delete sslcert ipport=0.0.0.0:8444"), 0);
    EXPECT_FALSE(HasBinding("0.0.0.0:8444", binding));
    EXPECT_EQ(Run("http delete sslcert ipport=0.0.0.0:8444"), 1);
}

// Adding the same rule twice succeeds both times and records it twice. A rule added without a
// protocol is recorded as "any". A delete matches the name regardless of case, removes every rule
// of that name, and returns 1 once none remain.
TEST_F(NetshHelper, RecordsFirewallRulesByName) {
    // Built as a vector because the rule name contains spaces, which Run's split would break
    // apart.
    const std::vector<std::string> add = {
        Helper,   "advfirewall",  "firewall",     "add",           "rule", "name=ZEQ Velmora - serwer",
        "dir=in", "action=allow", "protocol=TCP", "localport=8444"};
    EXPECT_EQ(service::RunChildProcess(add, 60000), 0);
    // The duplicate add is accepted rather than refused.
    EXPECT_EQ(service::RunChildProcess(add, 60000), 0);
    EXPECT_EQ(Run("advfirewall firewall add rule name=Other dir=out action=block"), 0);
    std::vector<machinestore::TFirewallRule> rules = machinestore::FirewallRules();
    // Three rules: the two identical ones plus Other.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].Name, "ZEQ Velmora - serwer");
    EXPECT_EQ(rules[0].Direction, "in");
    EXPECT_EQ(rules[0].Action, "allow");
    EXPECT_EQ(rules[0].Protocol, "TCP");
    EXPECT_EQ(rules[0].LocalPort, "8444");
    // Other was given no protocol, so it is recorded as "any".
    EXPECT_EQ(rules[2].Protocol, "any");

    // The name differs from the stored one only in case, yet both duplicates are removed, leaving
    // one rule.
    EXPECT_EQ(service::RunChildProcess(
                  {Helper, "advfirewall", "firewall", "delete", "rule", "name=zeq velmora - SERWER"}, 60000),
              0);
    rules = machinestore::FirewallRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].Name, "Other");
    // Nothing of that name is left, so the same delete now fails.
    EXPECT_EQ(service::RunChildProcess(
                  {Helper, "advfirewall", "firewall", "delete", "rule", "name=ZEQ Velmora - serwer"}, 60000),
              1);
}

// Runs the helper in-process, so its two streams can be read separately. The final checks show
// that no refused command creates even the http or firewall folder of the store. The 40-digit hash
// is well formed but missing from the store, so the plain add case is refused for the missing
// certificate alone.
TEST_F(NetshHelper, RefusesMalformedCommandsAndChangesNothing) {
    const std::string hash(40, 'b');
    struct Case {
        std::string Line;
        std::string Message;  // the start of the message; empty: only the refusal is checked
    } cases[] = {
        {"", "Nieznane polecenie."},
        {"http add", "Nieznane polecenie."},
        {"http show sslcert", "Nieznane polecenie."},
        {"http add sslcert ipport=0.0.0.0:8444 appid=" + AppId, "Brak wymaganego parametru certhash."},
        {"http add sslcert ipport=localhost:8444 certhash=" + hash + " appid=" + AppId,
         "Nieprawidłowy adres i port: localhost:8444."},
        {"http add sslcert ipport=0.0.0.0:0 certhash=" + hash + " appid=" + AppId, ""},
        {"http add sslcert ipport=0.0.0.0:8444 certhash=abc appid=" + AppId,
         "Nieprawidłowy odcisk certyfikatu: ABC."},
        {"http add sslcert ipport=0.0.0.0:8444 certhash=" + hash + " appid=6F1C2A7E", ""},
        {"http add sslcert ipport=0.0.0.0:8444 certhash=" + hash + " appid=" + AppId + " certstorename=Root",
         "Nieobsługiwany magazyn certyfikatów: Root"},
        {"http add sslcert ipport=0.0.0.0:8444 certhash=" + hash + " appid=" + AppId,
         "Dodawanie certyfikatu SSL"},
        {"http delete sslcert ipport=0.0.0.0:8444 verbose=1", "Nieznany parametr: verbose=1."},
        {"http delete sslcert ipport=[::1]:8444 ipport=[::1]:8445", "Parametr ipport podano więcej niż raz."},
        {"http delete sslcert ipport=[::]:8444", "Usuwanie certyfikatu SSL nie powiodło się, błąd: 2"},
        {"advfirewall firewall add rule name=x action=allow", "Brak wymaganego parametru dir."},
        {"advfirewall firewall add rule name=x dir=sideways action=allow",
         "Nieprawidłowa wartość parametru dir"},
        {"advfirewall firewall add rule name=x dir=in action=allow protocol=TCP localport=80-abc", ""},
        {"advfirewall firewall add rule name=x dir=in action=allow localport=80",
         "Port można podać tylko dla protokołu TCP albo UDP."},
        {"advfirewall firewall delete rule name=x", "Żadne reguły nie spełniają określonych kryteriów."},
    };
    // An empty line becomes an empty argument list, so the helper sees no arguments at all rather
    // than whatever splitting an empty string yields.
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(
            netsh::RunNetsh(c.Line.empty() ? std::vector<std::string>{} : SplitString(c.Line, ' '), out, err),
            1)
            << c.Line;
        EXPECT_EQ(out.str(), "") << c.Line;
        // The expected start comes first in StartsText; an empty one matches any error text, so
        // that case checks only the exit code and the empty output.
        EXPECT_TRUE(StartsText(c.Message, err.str())) << c.Line << " -> " << err.str();
    }
    // Root itself exists, since SetUp created it; only the subfolders a successful command would
    // make must be absent.
    EXPECT_FALSE(std::filesystem::exists(JoinPath(Root, "http")));
    EXPECT_FALSE(std::filesystem::exists(JoinPath(Root, "firewall")));
}

// Rewrites the store file of one stored certificate between attempts. A matching key must be
// present and readable in the file, in either order with the chain. A foreign P-256 key is refused
// whether it comes before or after the chain. A copy of the test's own key, encrypted with a
// passphrase, is refused as unreadable.
TEST_F(NetshHelper, BindsOnlyAStoreFileHoldingTheCertificatesOwnKey) {
    const std::string thumbprint = StoreTestCertificate(Root, "quill-test");
    ASSERT_FALSE(thumbprint.empty());
    const std::string cert = ReadFileBytes(JoinPath(Root, "cert.pem"));
    const std::string key = ReadFileBytes(JoinPath(Root, "key.pem"));
    const std::string otherKey = JoinPath(Root, "other-key.pem"), lockedKey = JoinPath(Root, "locked-key.pem");
    // Generates a second EC key on the same curve, so the mismatch lies in the key itself and not
    // in its type.
    ASSERT_EQ(service::RunChildProcess({"/usr/bin/openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                                        "ec_paramgen_curve:prime256v1", "-out", otherKey},
                                       60000),
              0);
    // Re-encrypts the certificate's own key with AES-256, so the only fault in that case is the
    // passphrase.
    ASSERT_EQ(service::RunChildProcess({"/usr/bin/openssl", "pkey", "-in", JoinPath(Root, "key.pem"), "-aes256",
                                        "-passout", "pass:tajne", "-out", lockedKey},
                                       60000),
              0);
    // The store keeps each certificate in certs/ under its thumbprint; overwriting this file
    // changes what an add of that thumbprint finds.
    const std::string file = JoinPath(Root, "certs/" + thumbprint + ".pem");
    const std::string refused = "Dodawanie certyfikatu SSL nie powiodło się: ";
    struct Case {
        std::string Content;  // of the store file
        std::string Error;    // empty: bound
    } cases[] = {
        {cert, refused + "plik " + file + " nie zawiera klucza prywatnego certyfikatu o odcisku " + thumbprint + "."},
        {cert + ReadFileBytes(otherKey),
         refused + "klucz prywatny w pliku " + file + " nie pasuje do certyfikatu o odcisku " + thumbprint + "."},
        {ReadFileBytes(otherKey) + cert,
         refused + "klucz prywatny w pliku " + file + " nie pasuje do certyfikatu o odcisku " + thumbprint + "."},
        {cert + ReadFileBytes(lockedKey), refused + "klucza prywatnego w pliku " + file +
                                              " nie można odczytać (zaszyfrowany hasłem albo uszkodzony)."},
        {key + cert, ""},
        // A chain without its last line end, joined with its key by cat.
        {cert.substr(0, cert.size() - 1) + key, ""},
    };
    for (const Case& c : cases) {
        // Mode 0600 keeps the file readable by its owner only, like a file holding a private key.
        WriteFileAtomic(file, c.Content, 0600);
        std::ostringstream out, err;
        const int code = netsh::RunNetsh(
            SplitString("http add sslcert ipport=0.0.0.0:8444 certhash=" + thumbprint + " appid=" + AppId, ' '), out,
            err);
        machinestore::TSslBinding binding;
        if (c.Error.empty()) {
            EXPECT_EQ(code, 0) << err.str();
            EXPECT_EQ(out.str(), "OK.\n");
            EXPECT_TRUE(HasBinding("0.0.0.0:8444", binding));
            // Removed after each success so that the next case's add is not refused as a second
            // binding on the same address.
            machinestore::DeleteSslBinding("0.0.0.0:8444");
        } else {
            EXPECT_EQ(code, 1);
            // The whole error is compared, plus the line feed, not just its start.
            EXPECT_EQ(err.str(), c.Error + "\n");
            EXPECT_FALSE(HasBinding("0.0.0.0:8444", binding)) << c.Error;
        }
    }
}

// Ways a chain file without its last line end meets its key in the store file, from editors and
// systems other than the one the README's cat assumes: the helper binds each file and a start serves it.
TEST_F(NetshHelper, StoreFilesOfOtherEditorsAreBoundAndServed) {
    // Each case varies where byte-order marks, blanks and line ends fall around the join of chain
    // and key. The helper must bind the file, and the TLS context built for port 8444 must then
    // hold a private key that matches its certificate, whose SHA-1 digest must equal the
    // thumbprint.
    const std::string thumbprint = StoreTestCertificate(Root, "quill-test");
    ASSERT_FALSE(thumbprint.empty());
    const std::string cert = ReadFileBytes(JoinPath(Root, "cert.pem"));
    // Drops the last byte of the PEM text that openssl wrote, which the other cases take to be its
    // final line feed.
    const std::string chain = cert.substr(0, cert.size() - 1);  // without its last line end
    const std::string key = ReadFileBytes(JoinPath(Root, "key.pem"));
    // The UTF-8 encoding of the byte-order mark.
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* Name;
        std::string Content;
    } cases[] = {
        {"a key saved with a byte-order mark", chain + bom + key},
        {"the same after the chain's last line end", cert + bom + key},
        {"a chain and key both with the mark", bom + chain + bom + key},
        {"blanks after the chain's END line", chain + " \t " + key},
        {"lone CRs", StringReplaceAll(chain + key, "\n", "\r")},
        {"CR LF", StringReplaceAll(chain + key, "\n", "\r\n")},
    };
    const std::string file = JoinPath(Root, "certs/" + thumbprint + ".pem");
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case's description.
        SCOPED_TRACE(c.Name);
        WriteFileAtomic(file, c.Content, 0600);
        std::ostringstream out, err;
        EXPECT_EQ(netsh::RunNetsh(SplitString("http add sslcert ipport=0.0.0.0:8444 certhash=" + thumbprint +
                                                  " appid=" + AppId,
                                              ' '),
                                  out, err),
                  0)
            << err.str();
        std::shared_ptr<boost::asio::ssl::context> tls;
        // 0 means the context was built; the remaining checks read it through its OpenSSL handle.
        ASSERT_EQ(httpapi::MakeTlsContext(8444, tls), 0u);
        // Returns 1 only when the loaded key pairs with the loaded certificate.
        EXPECT_TRUE(SSL_CTX_check_private_key(tls->native_handle()));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The SHA-1 digest is 20 bytes; length receives the number of bytes written.
        X509_digest(SSL_CTX_get0_certificate(tls->native_handle()), EVP_sha1(), digest, &length);
        // The certificate served must be the one bound, in the thumbprint's own text form.
        EXPECT_EQ(BytesToHex(std::vector<uint8_t>(digest, digest + length), true), thumbprint);
        // Cleared so that the next case's add does not meet an existing binding.
        machinestore::DeleteSslBinding("0.0.0.0:8444");
    }
}

// Renewal by the console: update replaces the binding once the new certificate would be bound, and a
// refused one leaves the old binding as it was.
TEST_F(NetshHelper, UpdateReplacesABindingOnlyWithACertificateItWouldBind) {
    // Separate folders, because StoreTestCertificate always writes key.pem and cert.pem into the
    // folder it is given; one folder would overwrite the old key with the new.
    ASSERT_EQ(mkdir(JoinPath(Root, "old").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(JoinPath(Root, "new").c_str(), 0700), 0);
    const std::string old = StoreTestCertificate(JoinPath(Root, "old"), "quill-test");
    const std::string renewed = StoreTestCertificate(JoinPath(Root, "new"), "quill-test");
    ASSERT_FALSE(old.empty() || renewed.empty());
    // Only the renewed certificate's store file is rewritten; the old one stays as stored.
    const std::string file = JoinPath(Root, "certs/" + renewed + ".pem");
    const std::string newChain = ReadFileBytes(JoinPath(Root, "new/cert.pem"));
    // Returns the exit code together with both streams joined, so one pair comparison checks the
    // code and every word printed.
    const auto update = [&](const std::string& hash, const std::string& ipPort = "0.0.0.0:8444") {
        std::ostringstream out, err;
        const int code = netsh::RunNetsh(
            SplitString("http update sslcert ipport=" + ipPort + " certhash=" + hash + " appid=" + AppId, ' '), out,
            err);
        return std::pair{code, out.str() + err.str()};
    };
    const std::string refused = "Aktualizowanie certyfikatu SSL nie powiodło się: ";

    // With no binding yet, update fails with system error 2. The message is the refusal prefix
    // with its trailing ": " cut off (size - 2), followed by the error number and the system's
    // text for it.
    EXPECT_EQ(update(old), std::pair(1, refused.substr(0, refused.size() - 2) + ", błąd: 2\n" +
                                            SysErrorMessage(2) + "\n"));
    EXPECT_EQ(Run("http add sslcert ipport=0.0.0.0:8444 certhash=" + old + " appid=" + AppId), 0);
    struct Case {
        std::string Content;  // of the renewed certificate's store file
        std::string Said;
        std::string Bound;  // the thumbprint bound afterwards
    } cases[] = {
        {newChain + ReadFileBytes(JoinPath(Root, "old/key.pem")),
         refused + "klucz prywatny w pliku " + file + " nie pasuje do certyfikatu o odcisku " + renewed + ".\n", old},
        {newChain, refused + "plik " + file + " nie zawiera klucza prywatnego certyfikatu o odcisku " + renewed + ".\n",
         old},
        {newChain + ReadFileBytes(JoinPath(Root, "new/key.pem")), "OK.\n", renewed},
    };
    for (const Case& c : cases) {
        WriteFileAtomic(file, c.Content, 0600);
        // A lower-case hash is accepted here too; exit code 0 goes only with the OK output.
        EXPECT_EQ(update(AsciiLowerCase(renewed)), std::pair(c.Said == "OK.\n" ? 0 : 1, c.Said));
        machinestore::TSslBinding binding;
        // After a refusal the binding still exists and still names the old thumbprint; only the
        // case with the matching new key moves it to the renewed one.
        ASSERT_TRUE(HasBinding("0.0.0.0:8444", binding));
        EXPECT_EQ(binding.CertHash, c.Bound);
        EXPECT_EQ(binding.AppId, AppId);
    }
    // A thumbprint absent from the store is refused with its own message, naming the thumbprint as
    // it was given.
    EXPECT_EQ(update(std::string(40, 'A')).second,
              refused + "w magazynie komputera nie ma certyfikatu o odcisku " + std::string(40, 'A') + ".\n");
}
