/*
 * Tests the program parameter store: TProgramParameters reads and writes named string, integer and
 * boolean values in the parametr_programu table. The fixture first runs the ParametryProgramu
 * module's migrations through a TDbMigrator on a temporary SQLite database, so the table exists
 * before any TProgramParameters is constructed. The remaining tests cover name matching, length
 * limits and the table DDL for each dialect.
 */
#include <gtest/gtest.h>

#include "foundation/uProgramParameters.h"
#include "platform/db/TempDb.h"
#include "platform/db/UniQuery.h"

namespace {

class ProgramParameters : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSqlite(Db, Folder.File("db.sqlite"));
        Db.Connect();
        RegisterProgramParameterMigrations(Registry);
        std::string error;
        ASSERT_TRUE(Registry.MigrateModule(&Db, "ParametryProgramu", error)) << error;
    }
    // Counts every stored row, which shows that setting an existing name updates it in place.
    int64_t Rows() {
        TUniQuery q(&Db);
        q.SetSQL("SELECT COUNT(*) FROM parametr_programu");
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
    TTempFolder Folder;
    TUniConnection Db;
    TDbMigrator Registry;
};

// Returns the message of an EProgramParameterError thrown by the call, or "" when nothing is
// thrown.
std::string RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const EProgramParameterError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST_F(ProgramParameters, RoundTripsTextIntegersAndBooleans) {
    TProgramParameters p(&Db);
    p.SetString("mervish_portal_adres", "https://komputer1:8444/");
    p.SetString("mervish_portal_adres", "https://portal/");  // updates, inserts nothing
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(p.GetString("mervish_portal_adres", "x"), "https://portal/");
    // A stored empty string is a value in its own right and is returned instead of the default,
    // unlike a missing name.
    p.SetString("pusty", "");
    EXPECT_EQ(p.GetString("pusty", "domyślny"), "");
    EXPECT_EQ(p.GetString("brak", "domyślny"), "domyślny");
    p.SetInteger("poczta.0.port", 465);
    EXPECT_EQ(p.GetInteger("poczta.0.port", 0), 465);
    // GetInteger accepts trailing whitespace ("12 " gives 12) but falls back to the default for
    // non-numeric text such as "a".
    p.SetString("liczba", "12 ");
    EXPECT_EQ(p.GetInteger("liczba", 7), 12);
    p.SetString("litera", "a");
    EXPECT_EQ(p.GetInteger("litera", 7), 7);
    p.SetBoolean("poczta.0.ssl", true);
    EXPECT_TRUE(p.GetBoolean("poczta.0.ssl", false));
    // " 1 " reads as true once trimmed, while "true" does not read as true.
    p.SetString("b", " 1 ");
    EXPECT_TRUE(p.GetBoolean("b", false));
    p.SetString("b", "true");
    EXPECT_FALSE(p.GetBoolean("b", false));
    p.SetString(" spacja", "z odstępem");
    EXPECT_EQ(p.GetString("spacja", "inny"), "inny");  // names are not trimmed
    p.Delete(" spacja");
    EXPECT_FALSE(p.Exists(" spacja"));
}

// Names matches a case-sensitive prefix: "Poczta.0.port" is excluded, and so is "pocztax" because
// the prefix includes the dot. An empty prefix returns all five names.
TEST_F(ProgramParameters, NamesAreMatchedByPrefixExactly) {
    TProgramParameters p(&Db);
    for (const char* name : {"poczta.0.port", "Poczta.0.port", "poczta.1.ssl", "pocztax", "inne"})
        p.SetString(name, "1");
    EXPECT_EQ(p.Names("poczta."), (std::vector<std::string>{"poczta.0.port", "poczta.1.ssl"}));
    EXPECT_EQ(p.Names("").size(), 5u);
}

// Both limits count characters: 100 'ą' (200 UTF-8 bytes) pass as a name and 200 'ą' as a value. A
// trailing space makes 101 characters because names are not trimmed. A 4001-character value is
// refused and the earlier 4000-character value stays stored. A blank name fails even on read, and
// a null connection fails in the constructor.
TEST_F(ProgramParameters, LengthAndNameErrors) {
    TProgramParameters p(&Db);
    EXPECT_EQ(RaisedBy([&] { p.SetString(std::string(100, 'x'), "v"); }), "");
    std::string polish;  // characters, not bytes, count
    for (int i = 0; i < 100; ++i) polish += "ą";
    EXPECT_EQ(RaisedBy([&] { p.SetString(polish, polish + polish); }), "");
    EXPECT_EQ(RaisedBy([&] { p.SetString(std::string(100, 'x') + " ", "v"); }),
              "Parametry programu: nazwa parametru dłuższa niż 100 znaków.");
    EXPECT_EQ(RaisedBy([&] { p.GetString("   ", ""); }), "Parametry programu: podaj nazwę parametru.");
    EXPECT_EQ(RaisedBy([&] { p.SetString("n", std::string(4000, 'v')); }), "");
    EXPECT_EQ(RaisedBy([&] { p.SetString("n", std::string(4001, 'v')); }),
              "Parametr n: wartość dłuższa niż 4000 znaków.");
    EXPECT_EQ(std::string(p.GetString("n", "")).size(), 4000u);
    EXPECT_EQ(RaisedBy([] { TProgramParameters none(nullptr); }),
              "Parametry programu: brak połączenia z bazą danych.");
}

// The name column is the primary key in every dialect. Compact options select DATETIME where full
// SQL Server uses DATETIME2.
TEST(ProgramParameterSchema, TableInEveryDialect) {
    const struct {
        const char* Provider;
        const char* Options;
        const char* Sql;
    } cases[] = {
        {"SQL Server", "",
         "CREATE TABLE parametr_programu (nazwa NVARCHAR(100) NOT NULL, wartosc NVARCHAR(4000), "
         "data_modyfikacji DATETIME2, CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))"},
        {"SQL Server", "SQL Server.Provider=prCompact",
         "CREATE TABLE parametr_programu (nazwa NVARCHAR(100) NOT NULL, wartosc NVARCHAR(4000), "
         "data_modyfikacji DATETIME, CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))"},
        {"SQLite", "",
         "CREATE TABLE parametr_programu (nazwa VARCHAR(100) NOT NULL, wartosc VARCHAR(4000), "
         "data_modyfikacji TIMESTAMP, CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))"},
    };
    for (const auto& c : cases) {
        TUniConnection db;
        db.SetProviderName(c.Provider);
        db.SpecificOptions().SetText(c.Options);
        EXPECT_EQ(ProgramParameterTableSql(&db), c.Sql) << c.Provider << " " << c.Options;
    }
}
