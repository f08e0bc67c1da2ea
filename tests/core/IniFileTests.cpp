/*
 * Tests TIniFile, which parses ini text into sections of key-value pairs, answers typed reads with
 * a default fallback, edits values in place and writes the text back. Section and key names are
 * matched without regard to case. A write that would put a line break into a value is refused
 * before anything changes.
 */
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "core/IniFile.h"

// Whitespace around names and values is trimmed, lines without "=" are skipped, and only the first
// "=" splits, so "a=b" stays the value. The integer read takes hexadecimal 0x20FC as 8192 + 252 =
// 8444. Booleans are read as numbers, so "nie" gives the default. The repeated section name counts
// as a section of its own in Sections.
TEST(IniFile, ReadsCaseInsensitivelyWithTrimmedValues) {
    const TIniFile ini = TIniFile::FromText(
        "\xEF\xBB\xBF; comment\r\n[Serwer]\r\n Port = 0x20FC \r\nHttps=nie\nProgram=zeq_mervish\n"
        "garbage line\n[serwer]\nPort=1\n[ Inna ]\nKlucz=a=b\n");
    EXPECT_EQ(ini.ReadInteger("SERWER", "port", 1), 8444);  // the first section of a name is read
    EXPECT_TRUE(ini.ReadBool("Serwer", "Https", true));     // not a number: the default
    EXPECT_FALSE(ini.ReadBool("Serwer", "Https", false));
    EXPECT_EQ(ini.ReadString("Serwer", "PROGRAM", ""), "zeq_mervish");
    EXPECT_EQ(ini.ReadString("inna", "klucz", ""), "a=b");
    EXPECT_EQ(ini.ReadString("Brak", "x", "domyślna"), "domyślna");
    EXPECT_EQ(ini.ReadInteger("Serwer", "Program", 7), 7);
    EXPECT_EQ(ini.Sections().size(), 3u);
    EXPECT_TRUE(ini.ValueExists("Serwer", "https"));
    EXPECT_FALSE(ini.ValueExists("Serwer", "garbage line"));
}

// An existing key keeps its own spelling and position, a new key goes to the end of its section,
// and a new section goes to the end of the file. Values are trimmed and false is written as 0.
// Lines end in CRLF, with an empty line between sections.
TEST(IniFile, WritesInPlaceAndKeepsForeignSections) {
    TIniFile ini = TIniFile::FromText("[Obca]\nA=1\n[Serwer]\nPort=1\nX=y\n");
    ini.WriteInteger("serwer", "PORT", 8081);
    ini.WriteBool("Serwer", "Https", false);
    ini.WriteString("Nowa", "Klucz", " wartość ");
    EXPECT_EQ(
        ini.ToText(),
        "[Obca]\r\nA=1\r\n\r\n[Serwer]\r\nPort=8081\r\nX=y\r\nHttps=0\r\n\r\n[Nowa]\r\nKlucz=wartość\r\n");
    ini.DeleteKey("Serwer", "x");
    ini.EraseSection("obca");
    EXPECT_EQ(TIniFile::FromText(ini.ToText()).ToText(),
              "[Serwer]\r\nPort=8081\r\nHttps=0\r\n\r\n[Nowa]\r\nKlucz=wartość\r\n");
}

// The line break is checked before trimming, so the trailing LF in the fourth case is still
// refused. After each exception the text must still match the original exactly.
TEST(IniFile, AValueWithALineBreakIsRefusedAndChangesNothing) {
    const std::string text = "[Serwer]\r\nAdres=https://kadry:8444/\r\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"Serwer", "Adres", "https://x/\r\n[Bezpieczenstwo]\r\nHasloDomyslne=1"},  // an existing key
        {"Serwer", "Nowy", "a\nb"},                                                // a new key
        {"Nowa", "Klucz", "a\rb"},                                                 // a new section
        {"Serwer", "Adres", "https://x/\n"},  // a line end that trimming would have hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TIniFile ini = TIniFile::FromText(text);
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "no error";
        } catch (const EArgumentException& e) {
            EXPECT_EQ(e.Message(), std::string("Wartość klucza \"") + c.key + "\" w sekcji \"" + c.section +
                                       "\" zawiera znak końca wiersza (CR lub LF) i nie może zostać "
                                       "zapisana w pliku ini.");
        }
        EXPECT_EQ(ini.ToText(), text);
    }
}
