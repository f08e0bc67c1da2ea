/*
 * Tests loading, validating, deriving and saving the server's ini settings, and locating its data
 * and connection files. Loaded writes text to a throwaway ini file and reads it back through
 * LoadConfig. The folder is deleted on return, so the result cannot depend on the file afterwards.
 * Validation cases check the order of the rules, because only the first failure is reported. Tests
 * that change ProgramData or the host name source reset them at the end, since both are
 * process-wide.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/FileUtils.h"
#include "foundation/uAppDataDirectory.h"
#include "host/uQuillmereConfig.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

// Owns a unique temporary folder and deletes the whole tree when it goes out of scope.
struct TempDir {
    std::string Path;
    TempDir() {
        char tmpl[] = "/tmp/quill-config-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

TQuillmereConfig Loaded(const std::string& text) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "Quillmere.ini");
    WriteFileAtomic(file, text);
    return LoadConfig(file);
}

}  // namespace

TEST(ServerConfig, DefaultsWithoutAnIniFile) {
    // A missing file gives the defaults and no error.
    const TQuillmereConfig c = LoadConfig("/nonexistent/Quillmere.ini");
    EXPECT_EQ(c.Port, 8444);
    EXPECT_TRUE(c.Https);
    EXPECT_EQ(c.Product, "BRANTOLL");
    EXPECT_EQ(c.ConnectionMemoryMiB, 256);
    EXPECT_TRUE(c.CertificateHash.empty() && c.ConnectionFile.empty() && c.PublicAddress.empty() &&
                c.UrlPrefix.empty());
}

TEST(ServerConfig, ReadsTheServerSection) {
    // Only "0" turns HTTPS off; words such as "false" or "nie" keep the default. Section and key
    // names ignore case, and a UTF-8 byte-order mark is skipped. Port accepts decimal only, so
    // "0x20FC" and "abc" both fall back to 8444.
    EXPECT_FALSE(Loaded("[Serwer]\nHttps=0\n").Https);
    EXPECT_TRUE(Loaded("[Serwer]\nHttps=false\n").Https);
    EXPECT_TRUE(Loaded("[serwer]\nhttps=nie\n").Https);
    EXPECT_EQ(Loaded("[Serwer]\nPort=0x20FC\n").Port, 8444);
    EXPECT_EQ(Loaded("[Serwer]\nPort=abc\n").Port, 8444);
    EXPECT_EQ(Loaded("\xEF\xBB\xBF[SERWER]\nPORT=8081\n").Port, 8081);
    EXPECT_EQ(Loaded("[Serwer]\nPamiecPolaczenMB=64\n").ConnectionMemoryMiB, 64);
    EXPECT_EQ(Loaded("[Serwer]\nPamiecPolaczenMB=duzo\n").ConnectionMemoryMiB, 256);
    const TQuillmereConfig c = Loaded(
        "[Serwer]\nProgram=zeq_mervish\nCertyfikat=abcdef0123abcdef0123abcdef0123abcdef0123\n"
        "PlikPolaczen=/srv/p.dat\nAdres=https://portal.firma.pl\nPrefiks=https://+:443/portal/\n");
    // The product is kept as written, and validation accepts it without regard to case.
    EXPECT_EQ(c.Product, "zeq_mervish");
    EXPECT_EQ(ValidateConfig(c), "");
    EXPECT_EQ(c.CertificateHash, "abcdef0123abcdef0123abcdef0123abcdef0123");
    EXPECT_EQ(c.ConnectionFile, "/srv/p.dat");
    EXPECT_EQ(PortalAddress(c), "https://portal.firma.pl");
    EXPECT_EQ(ListenPrefix(c), "https://+:443/portal/");
}

// Rules run as port, then product, then certificate. "Zeq_Mervish" passes the product check and
// fails on the space in its hash. The character check comes before the length check: "ABCDEF" is
// all hex but has only 6 characters. The port must lie in 1-65535 and connection memory in
// 1-1048576 MiB.
TEST(ServerConfig, ValidationRulesInOrder) {
    struct Case {
        int Port;
        const char* Product;
        const char* Hash;
        const char* Message;
    } cases[] = {
        {65535, "BRANTOLL", "", ""},
        {0, "inny", "x", "Port serwera musi być liczbą 1-65535."},
        {65536, "BRANTOLL", "", "Port serwera musi być liczbą 1-65535."},
        {8444, "inny", "x",
         "Nieznany program. Dozwolone wartości to BRANTOLL (Brantoll) albo ZEQ_MERVISH (Mervish)."},
        {8444, "Zeq_Mervish", "abcdef0123abcdef0123 bcdef0123abcdef0123",
         "Odcisk certyfikatu - same znaki szesnastkowe (40 znaków, bez spacji)."},
        {8444, "BRANTOLL", "ABCDEF", "Odcisk certyfikatu ma 40 znaków szesnastkowych."},
        {8444, "BRANTOLL", "ABCDEF0123ABCDEF0123ABCDEF0123ABCDEF0123", ""},
    };
    for (const Case& c : cases) {
        TQuillmereConfig config;
        config.Port = c.Port;
        config.Product = c.Product;
        config.CertificateHash = c.Hash;
        EXPECT_EQ(ValidateConfig(config), c.Message) << c.Port << " " << c.Product << " " << c.Hash;
    }
    for (int mib : {0, -1, 1048577}) {
        TQuillmereConfig config;
        config.ConnectionMemoryMiB = mib;
        EXPECT_EQ(ValidateConfig(config), "Pamięć połączeń (PamiecPolaczenMB) musi być liczbą MiB 1-1048576.")
            << mib;
    }
    TQuillmereConfig smallest;
    smallest.ConnectionMemoryMiB = 1;
    EXPECT_EQ(ValidateConfig(smallest), "");
}

// Sign-ins of one client address waiting for their password checks at once.
TEST(ServerConfig, SignInsPerAddress) {
    // The default is 64, and validation accepts 1-1000.
    EXPECT_EQ(Loaded("[Serwer]\nPort=8081\n").SignInsPerAddress, 64);
    EXPECT_EQ(Loaded("[Serwer]\nLogowaniaZAdresu=16\n").SignInsPerAddress, 16);
    const char* refusal = "Liczba logowań naraz z jednego adresu (LogowaniaZAdresu) musi być liczbą 1-1000.";
    for (const auto& [value, message] : std::vector<std::pair<int, std::string>>{
             {1, ""}, {1000, ""}, {0, refusal}, {-4, refusal}, {1001, refusal}}) {
        TQuillmereConfig config;
        config.SignInsPerAddress = value;
        EXPECT_EQ(ValidateConfig(config), message) << value;
    }
}

// The listen prefix uses "+" with the scheme and port. The portal address lowercases the host,
// drops its domain and keeps 15 characters: "BARDZO-DLUGA-NAZWA-KOMPUTERA" becomes
// "bardzo-dluga-na". An empty host name gives localhost.
TEST(ServerConfig, DerivedAddresses) {
    TQuillmereConfig c;
    c.Port = 8081;
    c.Https = false;
    EXPECT_EQ(ListenPrefix(c), "http://+:8081/");
    SetHostNameSourceForTests([] { return std::string("KOMPUTER1.firma.local"); });
    EXPECT_EQ(PortalAddress(DefaultConfig()), "https://komputer1:8444/");
    SetHostNameSourceForTests([] { return std::string("BARDZO-DLUGA-NAZWA-KOMPUTERA"); });
    EXPECT_EQ(PortalAddress(DefaultConfig()), "https://bardzo-dluga-na:8444/");
    SetHostNameSourceForTests([] { return std::string(); });
    EXPECT_EQ(PortalAddress(DefaultConfig()), "https://localhost:8444/");
    SetHostNameSourceForTests(nullptr);
}

// Only [Serwer] is rewritten. Known keys are updated where they stand (Adres is emptied), the
// unknown Obcy is kept, and missing keys are appended in a fixed order. Other sections survive,
// separated by blank lines, and lines end in CRLF. The file gets mode 0600 and reads back the
// same.
TEST(ServerConfig, SaveKeepsForeignSectionsAndRewritesAllKeys) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "nowy/Quillmere.ini");
    ForceDirectories(JoinPath(dir.Path, "nowy"));
    WriteFileAtomic(
        file,
        "[Bezpieczenstwo]\r\nHasloDomyslne=Inne\r\n[Serwer]\r\nAdres=stary\r\nObcy=1\r\n[Inna]\r\nA=b\r\n");
    TQuillmereConfig c;
    c.Port = 9000;
    c.Https = false;
    SaveConfig(c, file);
    EXPECT_EQ(ReadFileBytes(file),
              "[Bezpieczenstwo]\r\nHasloDomyslne=Inne\r\n\r\n[Serwer]\r\nAdres=\r\nObcy=1\r\nPort="
              "9000\r\nHttps=0\r\n"
              "Certyfikat=\r\nPlikPolaczen=\r\nProgram=BRANTOLL\r\nPrefiks=\r\n\r\n[Inna]\r\nA=b\r\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadConfig(file).Port, 9000);
    EXPECT_EQ(LoadSecuritySettings(file).DefaultPassword, "Inne");
    SaveConfig(c, JoinPath(dir.Path, "a/b/c/Quillmere.ini"));  // missing folders are made
    EXPECT_TRUE(FileExists(JoinPath(dir.Path, "a/b/c/Quillmere.ini")));
}

// A CR or LF in any value throws EArgumentException before anything is written. Otherwise the
// first address would start a new section line. The file keeps its exact bytes, byte-order mark
// included.
TEST(ServerConfig, SaveRefusesALineBreakInAValueAndLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "Quillmere.ini");
    const std::string before = "\xEF\xBB\xBF[Serwer]\nPort=8081\n[Bezpieczenstwo]\nHasloDomyslne=Inne\n";
    WriteFileAtomic(file, before);
    for (const char* address : {"https://kadry/\r\n[Bezpieczenstwo]\r\nKluczPlikow=00", "a\nb", "a\rb"}) {
        SCOPED_TRACE(address);
        TQuillmereConfig c;
        c.PublicAddress = address;
        EXPECT_THROW(SaveConfig(c, file), EArgumentException);
        EXPECT_EQ(ReadFileBytes(file), before);
    }
}

// With no file there is no file key and the password is "KLPOwner". KluczPlikow must be 64 hex
// characters and gives 32 bytes: 64 'a' yield 32 bytes of 0xAA. A key that is too short or has a
// non-hex character throws EQuillmereConfigError.
TEST(ServerConfig, SecuritySettings) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "Quillmere.ini");
    TSecuritySettings s = LoadSecuritySettings(file);
    EXPECT_FALSE(s.HasFileKey);
    EXPECT_EQ(s.DefaultPassword, "KLPOwner");
    WriteFileAtomic(file, "[Bezpieczenstwo]\nKluczPlikow=" + std::string(64, 'a') + "\n");
    s = LoadSecuritySettings(file);
    EXPECT_TRUE(s.HasFileKey);
    EXPECT_EQ(s.FileKey, std::vector<uint8_t>(32, 0xAA));
    WriteFileAtomic(file, "[Bezpieczenstwo]\nKluczPlikow=abc\n");
    EXPECT_THROW(LoadSecuritySettings(file), EQuillmereConfigError);
    WriteFileAtomic(file, "[Bezpieczenstwo]\nKluczPlikow=" + std::string(63, 'a') + "g\n");
    EXPECT_THROW(LoadSecuritySettings(file), EQuillmereConfigError);
    WriteFileAtomic(file, "[Bezpieczenstwo]\nKluczPlikow=\nHasloDomyslne=\n");  // empty: as if absent
    s = LoadSecuritySettings(file);
    EXPECT_FALSE(s.HasFileKey);
    EXPECT_EQ(s.DefaultPassword, "KLPOwner");
}

// By default there is no CA file, certificates are verified and plain login is off. The CA path is
// trimmed. Only numeric values change the two flags.
TEST(ServerConfig, MailSecuritySettings) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "Quillmere.ini");
    TSecuritySettings s = LoadSecuritySettings(file);
    EXPECT_EQ(s.MailCaFile, "");
    EXPECT_TRUE(s.MailVerifyCertificate);
    EXPECT_FALSE(s.MailAllowPlainLogin);
    WriteFileAtomic(file,
                    "[Bezpieczenstwo]\nPocztaCA= /etc/ssl/firma-ca.pem \nPocztaWeryfikujCertyfikat=0\n"
                    "PocztaLogowanieBezSzyfrowania=1\n");
    s = LoadSecuritySettings(file);
    EXPECT_EQ(s.MailCaFile, "/etc/ssl/firma-ca.pem");
    EXPECT_FALSE(s.MailVerifyCertificate);
    EXPECT_TRUE(s.MailAllowPlainLogin);
    WriteFileAtomic(file, "[Bezpieczenstwo]\nPocztaWeryfikujCertyfikat=nie\nPocztaLogowanieBezSzyfrowania=tak\n");
    s = LoadSecuritySettings(file);  // not numbers: the safe defaults
    EXPECT_TRUE(s.MailVerifyCertificate);
    EXPECT_FALSE(s.MailAllowPlainLogin);
}

// The data folder is "ZEQ Software/Quillmere" under $ProgramData, or under /var/lib when that
// variable is unset.
TEST(ServerConfig, DataFolderFollowsProgramData) {
    setenv("ProgramData", "/srv/dane", 1);
    EXPECT_EQ(ServerDataFolder(), "/srv/dane/ZEQ Software/Quillmere");
    EXPECT_EQ(ConfigFileName(), "/srv/dane/ZEQ Software/Quillmere/Quillmere.ini");
    unsetenv("ProgramData");
    EXPECT_EQ(ServerDataFolder(), "/var/lib/ZEQ Software/Quillmere");
}

TEST(ServerConfig, ConnectionsFileIsChosenInOrder) {
    TempDir dir;
    setenv("ProgramData", (dir.Path + "/common").c_str(), 1);
    setenv("ZEQ_MACHINE_ROOT", (dir.Path + "/machine").c_str(), 1);
    const std::string own = JoinPath(ExeFolder(), ExeBaseName() + "_Polaczenia.dat");
    const std::string accounting = dir.Path + "/common/ZEQ Software/Brantoll/Brantoll_Polaczenia.dat";
    const std::string hr = dir.Path + "/common/ZEQ Software/Mervish/Mervish_Polaczenia.dat";
    // An installed accounting program with a working copy in its data folder.
    const std::string program = dir.Path + "/Brantoll";
    ForceDirectories(program);
    WriteFileAtomic(program + "/unins000.exe", "MZ");
    WriteFileAtomic(program + "/Brantoll_Polaczenia.dat", "x");
    auto resolved = [](const char* product, const std::string& file) {
        TQuillmereConfig c;
        c.Product = product;
        c.ConnectionFile = file;
        return ResolveConnectionFile(c);
    };
    // Nothing of the desktop programs: the server's own file, for any program code.
    EXPECT_EQ(resolved("BRANTOLL", ""), own);
    EXPECT_EQ(resolved("ZEQ_MERVISH", ""), own);
    ForceDirectories(ExtractFileDir(hr));
    WriteFileAtomic(hr, "x");
    EXPECT_EQ(resolved("zeq_mervish", ""), hr);
    EXPECT_EQ(resolved("BRANTOLL", ""), own);  // the HR program's file serves only its code
    ForceDirectories(ExtractFileDir(accounting));
    WriteFileAtomic(accounting, "x");
    EXPECT_EQ(resolved("BRANTOLL", ""), accounting);
    EXPECT_EQ(resolved("INNY", ""), accounting);
    // A named file wins; a desktop program's file in its program folder goes to the working copy.
    EXPECT_EQ(resolved("ZEQ_MERVISH", "/srv/moje.dat"), "/srv/moje.dat");
    EXPECT_EQ(resolved("BRANTOLL", program + "/Brantoll_Polaczenia.dat"), accounting);
    unsetenv("ZEQ_MACHINE_ROOT");
    unsetenv("ProgramData");
}
