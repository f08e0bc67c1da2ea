// The ODBC provider's binding, fetching, row counts and transactions, driven through the SQLite ODBC driver
// (no SQL Server runs here; what is SQL Server's own is checked as text in OdbcPlanTests).
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDb.h"
#include "platform/db/DbProvider.h"

namespace {

constexpr const char* SqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class OdbcProvider : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well, so no test here fails on a machine
        // without the driver.
        if (!std::filesystem::exists(SqliteOdbcDriver)) GTEST_SKIP() << "libsqliteodbc is not installed";
        // The database file lives in the fixture's temporary folder, so each test starts from an
        // empty file and a fresh table t.
        Db =
            OpenOdbcDriver(std::string("DRIVER=") + SqliteOdbcDriver + ";Database=" + Folder.File("odbc.db"));
        Exec("CREATE TABLE t (id INTEGER, s VARCHAR(50), d TIMESTAMP, m DECIMAL(19,4), f DOUBLE)");
    }
    // Runs sql the way a query does: scan the named parameters, prepare the positional text, bind
    // the values in scan order, and return the driver's row count.
    int64_t Exec(const std::string& sql, std::vector<TUniParam> params = {}) {
        TSqlParamScan scan = ScanSqlParams(sql);
        auto stmt = Db->Prepare(sql, scan);
        stmt->Execute(Ordered(scan, params));
        return stmt->RowsAffected();
    }
    // The values in the order of the scan's names.
    static std::vector<TUniParam> Ordered(const TSqlParamScan& scan, const std::vector<TUniParam>& params) {
        // Each scanned name takes every parameter whose name matches it exactly. A parameter the
        // text never names is dropped. A name written twice in the text appears once in Names, so
        // one value serves both places.
        std::vector<TUniParam> ordered;
        for (const std::string& name : scan.Names)
            for (const TUniParam& p : params)
                if (p.Name() == name) ordered.push_back(p);
        return ordered;
    }
    // Here a type is given only for nulls, which carry no kind of their own.
    static TUniParam Param(const char* name, TVariant value, TFieldType type = TFieldType::ftUnknown) {
        TUniParam p(name);
        p.SetValue(std::move(value));
        p.SetDataType(type);
        return p;
    }
    TTempFolder Folder;
    std::unique_ptr<IProviderConnection> Db;
};

TEST_F(OdbcProvider, BindsAndFetchesEveryKind) {
    TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 6, 789);
    // Every column kind goes into one row, and the Polish letters check that UTF-8 survives both
    // binding and fetching.
    EXPECT_EQ(Exec("INSERT INTO t VALUES (:id, :s, :d, :m, :f)",
                   {Param("id", TVariant(7)), Param("s", TVariant("Zażółć gęślą")),
                    Param("d", TVariant::FromDateTime(when)), Param("m", TVariant(Money::FromUnits(-12345))),
                    Param("f", TVariant::FromDouble(0.25))}),
              1);
    // Nulls in every column: the text one is left untyped, while the others declare their type.
    EXPECT_EQ(
        Exec(
            "INSERT INTO t VALUES (:id, :s, :d, :m, :f)",
            {Param("id", TVariant(8)), Param("s", TVariant()), Param("d", TVariant(), TFieldType::ftDateTime),
             Param("m", TVariant(), TFieldType::ftCurrency), Param("f", TVariant(), TFieldType::ftFloat)}),
        1);
    // :id appears twice but is one parameter, so the single value 7 selects rows 7 and 8.
    std::string sql = "SELECT id, s, d, m, f FROM t WHERE id = :id OR id = :id + 1 ORDER BY id";
    TSqlParamScan scan = ScanSqlParams(sql);
    auto stmt = Db->Prepare(sql, scan);
    // Open takes the list directly; with a single name, its order cannot differ from the scan's.
    ASSERT_TRUE(stmt->Open({Param("id", TVariant(7))}));
    ASSERT_EQ(stmt->ColumnCount(), 5);
    EXPECT_EQ(stmt->ColumnName(1), "s");
    EXPECT_EQ(CellAsInteger(stmt->Cell(0)), 7);
    EXPECT_EQ(CellAsString(stmt->Cell(1)), "Zażółć gęślą");
    // Compared in milliseconds, so the 789 ms part must come back exactly.
    EXPECT_EQ(DateTimeToMSecs(CellAsDateTime(stmt->Cell(2))), DateTimeToMSecs(when));
    EXPECT_EQ(CellAsCurrency(stmt->Cell(3)), Money::FromUnits(-12345));
    EXPECT_EQ(CellAsFloat(stmt->Cell(4)), 0.25);
    ASSERT_TRUE(stmt->Next());
    // Row 8 holds nulls in every column except id.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(stmt->Cell(i).CellKind, TDbCell::Kind::Null) << i;
    EXPECT_FALSE(stmt->Next());
}

TEST_F(OdbcProvider, TimestampsBeforeTheEpochReadBackAsWritten) {
    // The values lie before and after the start of 1899-12-30, and the 1753 one carries half a
    // second. Comparing both the text and the millisecond count catches an error in the day as
    // well as in the fraction.
    const TDateTime values[] = {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0),
                                EncodeDateTime(1753, 1, 1, 23, 59, 59, 500),
                                EncodeDateTime(1899, 12, 30, 18, 0, 0, 0)};
    int id = 0;
    for (TDateTime v : values)
        Exec("INSERT INTO t (id, d) VALUES (:id, :d)",
             {Param("id", TVariant(++id)), Param("d", TVariant::FromDateTime(v))});
    std::string sql = "SELECT d FROM t ORDER BY id";
    TSqlParamScan scan = ScanSqlParams(sql);
    auto stmt = Db->Prepare(sql, scan);
    ASSERT_TRUE(stmt->Open({}));
    for (TDateTime v : values) {
        EXPECT_EQ(DateTimeText(CellAsDateTime(stmt->Cell(0))), DateTimeText(v));
        EXPECT_EQ(DateTimeToMSecs(CellAsDateTime(stmt->Cell(0))), DateTimeToMSecs(v));
        // Rows come back in id order, which is the order the values were written.
        stmt->Next();
    }
}

TEST_F(OdbcProvider, RowCountsAndTransactions) {
    // Three rows with ids 1 to 3, so id >= 2 updates two rows and id > 100 deletes none.
    for (int i = 1; i <= 3; ++i) Exec("INSERT INTO t (id) VALUES (:id)", {Param("id", TVariant(i))});
    EXPECT_EQ(
        Exec("UPDATE t SET s = :s WHERE id >= :id", {Param("s", TVariant("x")), Param("id", TVariant(2))}),
        2);
    EXPECT_EQ(Exec("DELETE FROM t WHERE id > 100"), 0);
    Db->StartTransaction();
    EXPECT_TRUE(Db->InTransaction());
    Exec("DELETE FROM t");
    Db->Rollback();
    EXPECT_FALSE(Db->InTransaction());
    // The rollback restores all three rows deleted inside the transaction.
    auto count = Db->Prepare("SELECT COUNT(*) FROM t", {});
    ASSERT_TRUE(count->Open({}));
    EXPECT_EQ(CellAsInteger(count->Cell(0)), 3);
    // Commit with no transaction open raises, as does a statement on a missing table.
    EXPECT_THROW(Db->Commit(), EDatabaseError);
    EXPECT_THROW(Exec("INSERT INTO nowhere VALUES (1)"), EDatabaseError);
}

}  // namespace

// A result column names the table and column it reads, as the driver describes them, so that a value that
// does not convert can be named by its place; an expression names none.
TEST_F(OdbcProvider, ResultColumnsNameTheirTableAndColumn) {
    Exec("INSERT INTO t (id, s) VALUES (1, 'x')");
    // The alias x is used, yet ColumnTable must report the base table t. UPPER(x.s) has no source
    // column, so its table is empty.
    const std::string sql = "SELECT x.s, x.id, UPPER(x.s) AS duze FROM t x";
    auto stmt = Db->Prepare(sql, ScanSqlParams(sql));
    ASSERT_TRUE(stmt->Open({}));
    EXPECT_EQ(stmt->ColumnTable(0), "t");
    EXPECT_EQ(stmt->ColumnOrigin(0), "s");
    EXPECT_EQ(stmt->ColumnOrigin(1), "id");
    EXPECT_EQ(stmt->ColumnTable(2), "");
}
