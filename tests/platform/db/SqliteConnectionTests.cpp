/*
 * Exercises TUniConnection and TUniQuery over an SQLite file. It covers how dates, money, booleans
 * and numbers are stored and read back, how named parameters bind, and how cursors, prepared
 * statements, transactions and reconnects behave. It also checks how failures raise and what their
 * messages say. The SqliteConnection fixture connects to a fresh file in a temporary folder and
 * creates table t. Scalar opens a throwaway query for a single value. Tests that need their own
 * connection call SetUpSqlite on it themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TempDb.h"
#include "platform/db/DbDateText.h"
#include "platform/db/UniQuery.h"

namespace {

class SqliteConnection : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSqlite(Db, Folder.File("test.db"));
        Db.Connect();
        // Table t has one column for each kind the tests read: a TIMESTAMP, a REAL for money, a
        // SMALLINT for booleans and a text.
        Db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, d TIMESTAMP, m REAL, b SMALLINT, s VARCHAR(50))");
    }
    // The first column of the first row of a query, as text.
    std::string Scalar(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsString();
    }
    TTempFolder Folder;
    TUniConnection Db;
};

TEST_F(SqliteConnection, DatesRoundTripAsOneTextPerInstant) {
    struct TCase {
        TDateTime Value;
        const char* Stored;
    };
    // Whole seconds are stored without a fraction and all others with exactly three digits, so
    // each instant has exactly one text.
    const TCase cases[] = {
        {EncodeDate(2024, 2, 29), "2024-02-29 00:00:00"},
        {EncodeDateTime(2024, 12, 31, 23, 59, 59, 0), "2024-12-31 23:59:59"},
        {EncodeDateTime(2024, 1, 5, 7, 8, 9, 120), "2024-01-05 07:08:09.120"},
        // 0.4 ms below a whole second rounds to it; 0.6 ms above rounds up to 001, never truncated
        {EncodeDateTime(2024, 1, 5, 7, 8, 10, 0) - 0.0004 / 86400, "2024-01-05 07:08:10"},
        {EncodeDateTime(2024, 1, 5, 7, 8, 10, 0) + 0.0006 / 86400, "2024-01-05 07:08:10.001"},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        TUniQuery ins(&Db);
        ins.SetSQL("INSERT INTO t (id, d) VALUES (:id, :d)");
        ins.ParamByName("id").SetInteger(++id);
        ins.ParamByName("d").SetDateTime(c.Value);
        ins.ExecSQL();
        // Read back by id as raw text, to see the stored form rather than a converted value.
        EXPECT_EQ(Scalar("SELECT d FROM t WHERE id = " + std::to_string(id)), c.Stored);
        TUniQuery sel(&Db);
        sel.SetSQL("SELECT d FROM t WHERE d = :d");  // the same instant finds the row with "="
        sel.ParamByName("d").SetDateTime(c.Value);
        sel.Open();
        ASSERT_FALSE(sel.Eof());
        // The column is found as "D" though it is declared d, since field names match without
        // case.
        EXPECT_EQ(DateTimeToMSecs(sel.FieldByName("D").AsDateTime()), DateTimeToMSecs(c.Value));
    }
}

TEST_F(SqliteConnection, StoredDateTimesSortAsTime) {
    // The values are out of order and include a midnight, a millisecond before ten o'clock and 5
    // ms after it.
    const TDateTime values[] = {EncodeDateTime(2024, 1, 5, 10, 0, 0, 5), EncodeDate(2024, 1, 5),
                                EncodeDateTime(2024, 1, 5, 9, 59, 59, 999),
                                EncodeDateTime(2023, 12, 31, 23, 0, 0, 0),
                                EncodeDateTime(2024, 1, 5, 10, 0, 0, 0)};
    // ExecSQL binds the listed values to the parameters in order.
    for (TDateTime v : values) Db.ExecSQL("INSERT INTO t (d) VALUES (:d)", {TVariant::FromDateTime(v)});
    TUniQuery q(&Db);
    q.SetSQL("SELECT d FROM t ORDER BY d");
    q.Open();
    // Start below every stored value; the strict comparison also shows that no two rows came back
    // equal.
    TDateTime previous = -1;
    int rows = 0;
    // Fixed-width, zero-padded text sorts as time: "2024-01-05 10:00:00" is a prefix of
    // "2024-01-05 10:00:00.005", so it sorts first, just as its instant is earlier.
    for (; !q.Eof(); q.Next(), ++rows) {
        EXPECT_GT(q.Fields(0).AsDateTime(), previous);
        previous = q.Fields(0).AsDateTime();
    }
    EXPECT_EQ(rows, 5);
}

TEST_F(SqliteConnection, ReadsOtherDateForms) {
    struct TCase {
        const char* Sql;
        TDateTime Expected;
    };
    // Reading accepts a bare date, a T separator without seconds, and extra fractional digits,
    // which are rounded: 15.2506 s gives 251 ms. Numbers are read as Julian days, which begin at
    // noon, so the whole number 2460371 reads as 12:00. NULL reads as 0.
    const TCase cases[] = {
        {"SELECT '2024-03-01'", EncodeDate(2024, 3, 1)},
        {"SELECT '2024-03-01T12:30'", EncodeDateTime(2024, 3, 1, 12, 30, 0, 0)},
        {"SELECT '2024-03-01 12:30:15.2506'", EncodeDateTime(2024, 3, 1, 12, 30, 15, 251)},
        {"SELECT julianday('2024-03-01 06:00:00')", EncodeDateTime(2024, 3, 1, 6, 0, 0, 0)},
        {"SELECT 2460371", EncodeDateTime(2024, 3, 1, 12, 0, 0, 0)},  // a whole Julian day number
        {"SELECT julianday('0001-01-01')", EncodeDate(1, 1, 1)},
        {"SELECT julianday('9999-12-31 23:59:59.999')", EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)},
        {"SELECT NULL", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        TUniQuery q(&Db);
        q.SetSQL(c.Sql);
        q.Open();
        EXPECT_EQ(DateTimeToMSecs(q.Fields(0).AsDateTime()), DateTimeToMSecs(c.Expected));
    }
    // Numbers outside the years the text holds are refused as such a text is, never read as a wrong date.
    for (const char* sql : {"SELECT '2024-13-01'", "SELECT '9999-12-31 23:59:59.9995'", "SELECT 0",
                            "SELECT 45352" /* a day count from 1899, not a Julian day */, "SELECT 1721425.4",
                            "SELECT 5373484.5", "SELECT -1e300", "SELECT 9e999"}) {
        // The fraction .9995 would round to a millisecond past the end of 9999, and 9e999
        // overflows a double.
        TUniQuery bad(&Db);
        bad.SetSQL(sql);
        bad.Open();
        // A read that does not throw counts as a failure; an exception of any other type escapes
        // the test.
        try {
            bad.Fields(0).AsDateTime();
            ADD_FAILURE() << sql << " was read";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with("' is not a valid date and time")) << sql << ": " << e.what();
        }
    }
}

// A value that does not convert is named by where it is stored: the table and column it was read from and
// the row's id when the query reads it too, else the column's name in the result.
TEST_F(SqliteConnection, AValueThatDoesNotConvertNamesItsTableColumnAndRow) {
    // Row 42 of t holds, in each column, a value that the read of that column cannot convert; row
    // 7 of u points to it.
    Db.ExecSQL("CREATE TABLE u (id INTEGER PRIMARY KEY, t_id INTEGER, start TIMESTAMP)");
    Db.ExecSQL("INSERT INTO t (id, d, m, b, s) VALUES (42, 1e12, 'x', 'tak', '10000-01-01')");
    Db.ExecSQL("INSERT INTO u (id, t_id, start) VALUES (7, 42, 'wczoraj')");
    enum TRead { rDate, rMoney, rInteger, rBoolean };
    struct TCase {
        const char* Sql;
        const char* Field;
        TRead Read;
        const char* Expected;
    };
    // The alias x resolves back to t. In the join, the id comes from u, the table that start
    // belongs to, not from t. The 1e12 in the TIMESTAMP column shows as the text '1000000000000'.
    // A money read reports a failed floating point value.
    const TCase cases[] = {
        {"SELECT id, d FROM t", "d", rDate, "t.d (id 42): '1000000000000' is not a valid date and time"},
        {"SELECT x.d AS poczatek, x.id FROM t x", "poczatek", rDate,
         "t.d (id 42): '1000000000000' is not a valid date and time"},
        {"SELECT s FROM t", "s", rDate, "t.s: '10000-01-01' is not a valid date and time"},
        {"SELECT u.start, t.id, u.id FROM t JOIN u ON u.t_id = t.id", "start", rDate,
         "u.start (id 7): 'wczoraj' is not a valid date and time"},
        {"SELECT MAX(s) AS najpozniej, id FROM t", "najpozniej", rDate,
         "najpozniej: '10000-01-01' is not a valid date and time"},
        {"SELECT id, m FROM t", "m", rMoney, "t.m (id 42): 'x' is not a valid floating point value"},
        {"SELECT id, m FROM t", "m", rInteger, "t.m (id 42): 'x' is not a valid integer value"},
        {"SELECT b, id FROM t", "b", rBoolean, "t.b (id 42): 'tak' is not a valid Boolean value"},
    };
    for (const TCase& c : cases) {
        TUniQuery q(&Db);
        q.SetSQL(c.Sql);
        q.Open();
        const TUniField field = q.FieldByName(c.Field);
        try {
            switch (c.Read) {
                case rDate:
                    field.AsDateTime();
                    break;
                case rMoney:
                    field.AsCurrency();
                    break;
                case rInteger:
                    field.AsInteger();
                    break;
                case rBoolean:
                    field.AsBoolean();
                    break;
            }
            ADD_FAILURE() << c.Sql << " was read";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.Expected) << c.Sql;
        }
    }
}

TEST_F(SqliteConnection, MoneyAndBooleansRoundTrip) {
    // FromUnits counts ten-thousandths and Money(n) counts whole units, as SELECT 15 shows below.
    // The list covers a large amount, -0.0001 and zero.
    const Money amounts[] = {Money::FromUnits(12345678), Money::FromUnits(-1),
                             Money::FromUnits(99999999999999), Money(0)};
    int id = 0;
    for (Money m : amounts) {
        TUniQuery ins(&Db);
        ins.SetSQL("INSERT INTO t (id, m, b) VALUES (:id, :m, :b)");
        ins.ParamByName("id").SetInteger(++id);
        ins.ParamByName("m").SetCurrency(m);
        ins.ParamByName("b").SetBoolean(id % 2 == 1);
        ins.ExecSQL();
        TUniQuery sel(&Db);
        sel.SetSQL("SELECT m, b, typeof(b) FROM t WHERE id = :id");
        sel.ParamByName("id").SetInteger(id);
        sel.Open();
        EXPECT_EQ(sel.FieldByName("m").AsCurrency(), m);
        EXPECT_EQ(sel.FieldByName("b").AsBoolean(), id % 2 == 1);
        // Booleans are stored as the integers 1 and 0, so odd ids read 1 from the same column.
        EXPECT_EQ(sel.Fields(1).AsInteger(), id % 2);
        EXPECT_EQ(sel.Fields(2).AsString(), "integer");
    }
    // money written by another program as INTEGER or as a REAL with noise reads to four decimals
    EXPECT_EQ(Scalar("SELECT typeof(m) FROM t WHERE id = 1"), "real");
    TUniQuery q(&Db);
    q.SetSQL("SELECT 15, 0.1 + 0.2, NULL");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsCurrency(), Money(15));
    // 0.1 + 0.2 is slightly above 0.3 as a double and rounds to 3000 units.
    EXPECT_EQ(q.Fields(1).AsCurrency(), Money::FromUnits(3000));
    EXPECT_TRUE(q.Fields(2).IsNull());
    // A null reads as zero money, while IsNull still tells it apart from zero.
    EXPECT_EQ(q.Fields(2).AsCurrency(), Money(0));
}

TEST_F(SqliteConnection, NumbersTakeTheDeclaredTypeOfTheirParameter) {
    struct TCase {
        const char* Column;
        TFieldType Type;
        TVariant Value;
        const char* Stored;  // as text, with its SQLite type
    };
    // The declared type, not the value's own kind, decides the storage. Day 45000 stored as a
    // datetime is 2023-03-15, and the .5 keeps its 12:00 even under ftDate. 1.23456 rounds to four
    // places, and 5 becomes boolean 1.
    const TCase cases[] = {
        {"d", TFieldType::ftDateTime, TVariant(45000), "2023-03-15 00:00:00 text"},
        {"d", TFieldType::ftDate, TVariant::FromDouble(45000.5), "2023-03-15 12:00:00 text"},
        {"m", TFieldType::ftCurrency, TVariant::FromDouble(1.23456), "1.2346 real"},
        {"b", TFieldType::ftBoolean, TVariant(5), "1 integer"},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        TUniQuery ins(&Db);
        ins.SetSQL(std::string("INSERT INTO t (id, ") + c.Column + ") VALUES (:id, :v)");
        ins.ParamByName("id").SetInteger(++id);
        ins.ParamByName("v").SetDataType(c.Type);
        ins.ParamByName("v").SetValue(c.Value);
        ins.ExecSQL();
        // The column's text and its SQLite storage class come back as one value, for example
        // "1.2346 real".
        EXPECT_EQ(Scalar(std::string("SELECT ") + c.Column + " || ' ' || typeof(" + c.Column +
                         ") FROM t WHERE id = " + std::to_string(id)),
                  c.Stored);
    }
}

TEST_F(SqliteConnection, NamedParametersRepeatAndIgnoreCase) {
    Db.ExecSQL("INSERT INTO t (id, s) VALUES (1, 'a'), (2, 'b'), (3, NULL)");
    TUniQuery q(&Db);
    // :Od and :od are one parameter, so there are two in all. With both bounds at 2, only row 2
    // matches and 2 = 1 is false, giving 1. With both at 1, row 1 matches and row 3 passes through
    // its null s, giving 2.
    q.SetSQL("SELECT COUNT(*) FROM t WHERE id >= :Od AND id <= :DO OR (s IS NULL AND :od = 1)");
    ASSERT_EQ(q.ParamCount(), 2);
    q.ParamByName("od").SetInteger(2);
    q.ParamByName("do").SetInteger(2);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    q.ParamByName("OD").SetInteger(1);
    q.ParamByName("DO").SetInteger(1);
    // Opening again runs the query with the current values.
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    EXPECT_THROW(q.ParamByName("missing"), EDatabaseError);
}

TEST_F(SqliteConnection, RowsAffectedAndNullParameters) {
    Db.ExecSQL("INSERT INTO t (id, s) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    TUniQuery q(&Db);
    q.SetSQL("UPDATE t SET s = :s WHERE id >= :id");
    // Clear makes the parameter null, so rows 2 and 3 get a NULL s.
    q.ParamByName("s").Clear();
    q.ParamByName("id").SetInteger(2);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t WHERE s IS NULL"), "2");
    q.SetSQL("CREATE TABLE u (x INTEGER)");
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 0);  // not the previous statement's count
}

// The inner query opens the same text while the outer is mid-cursor, so the two must not share one
// running statement. The outer yields a and then b, the inner yields b each time, giving "abbb".
TEST_F(SqliteConnection, SameTextOpenTwiceAtOnce) {
    Db.ExecSQL("INSERT INTO t (id, s) VALUES (1, 'a'), (2, 'b')");
    const char* sql = "SELECT s FROM t WHERE id >= :id ORDER BY id";
    TUniQuery outer(&Db);
    outer.SetSQL(sql);
    outer.ParamByName("id").SetInteger(1);
    outer.Open();
    std::string seen;
    for (; !outer.Eof(); outer.Next()) {
        TUniQuery inner(&Db);
        inner.SetSQL(sql);
        inner.ParamByName("id").SetInteger(2);
        inner.Open();
        seen += outer.Fields(0).AsString() + inner.Fields(0).AsString();
    }
    EXPECT_EQ(seen, "abbb");
}

TEST_F(SqliteConnection, OpenCursorKeepsTheValuesItWasOpenedWith) {
    const std::string first(40, 'a'), second(90, 'b');  // long enough to live outside the string object
    Db.ExecSQL("INSERT INTO t (id, s) VALUES (1, :a), (2, :b), (3, :a)", {TVariant(first), TVariant(second)});
    TUniQuery q(&Db);
    q.SetSQL("SELECT id FROM t WHERE s = :s ORDER BY id");
    q.ParamByName("s").SetString(first);
    q.Open();
    // Rows 1 and 3 hold the first text and row 2 holds the second.
    ASSERT_EQ(q.Fields(0).AsInteger(), 1);
    q.ParamByName("s").SetString(second);  // takes effect at the next Open, not in the rows being read
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), 3);
    q.Open();
    // Reopened with the second text, only row 2 matches.
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
}

// Uses its own connection so that a query can be set up before Connect.
TEST(SqliteQuery, TextSetBeforeConnectingAndAcrossReconnects) {
    TTempFolder folder;
    TUniConnection db;
    SetUpSqlite(db, folder.File("r.db"));
    const char* sql = "INSERT INTO t (id, nazwa) VALUES (:id, :nazwa)";
    auto insert = [&](int id) {
        TUniQuery q(&db);
        q.SetSQL(sql);
        q.ParamByName("id").SetInteger(id);
        q.ParamByName("nazwa").SetString("x");
        q.ExecSQL();
    };
    {
        TUniQuery early(&db);
        early.SetSQL(sql);  // not connected yet
        // Parameter names match without case even before connecting.
        early.ParamByName("ID").SetInteger(1);
        early.ParamByName("Nazwa").SetString("wczesny");
        db.Connect();
        db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, nazwa VARCHAR(20))");
        // Runs on the connection made after the query's text was set.
        early.ExecSQL();
        // The parameter keeps its value after the statement has run.
        EXPECT_EQ(early.ParamByName("nazwa").Value().AsString(), "wczesny");
    }
    {
        TUniQuery other(&db);  // reuses the memory the first query's parameter names had
        other.SetSQL("SELECT :aa, :bb");
    }
    insert(2);
    {
        TUniQuery kept(&db);
        // The text is set on one connection and run after a disconnect and reconnect, so whatever
        // was prepared before must be redone.
        kept.SetSQL(sql);
        db.Disconnect();
        db.Connect();
        kept.ParamByName("id").SetInteger(3);
        kept.ParamByName("nazwa").SetString("po");
        kept.ExecSQL();
    }
    insert(4);
    TUniQuery count(&db);
    count.SetSQL("SELECT COUNT(*), SUM(id) FROM t");
    count.Open();
    // Ids 1 to 4, one per insert, sum to 10.
    EXPECT_EQ(count.Fields(0).AsInteger(), 4);
    EXPECT_EQ(count.Fields(1).AsInteger(), 10);
}

TEST_F(SqliteConnection, EmptyResultReadsAsNull) {
    TUniQuery q(&Db);
    q.SetSQL("SELECT id, s FROM t");
    q.Open();
    // With no rows, fields read as null: empty text and zero.
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName("s").AsString(), "");
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 0);
    // An unknown field name raises rather than reading as null.
    EXPECT_THROW(q.FieldByName("nope"), EDatabaseError);
}

TEST_F(SqliteConnection, TransactionsAndInTransaction) {
    EXPECT_FALSE(Db.InTransaction());
    Db.StartTransaction();
    EXPECT_TRUE(Db.InTransaction());
    Db.ExecSQL("INSERT INTO t (id) VALUES (1)");
    Db.Rollback();
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t"), "0");
    Db.StartTransaction();
    Db.ExecSQL("INSERT INTO t (id) VALUES (2)");
    Db.Commit();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t"), "1");
    // a transaction begun by a statement counts as well
    Db.ExecSQL("BEGIN");
    EXPECT_TRUE(Db.InTransaction());
    Db.ExecSQL("INSERT INTO t (id) VALUES (3)");
    Db.Disconnect();  // rolls back
    EXPECT_FALSE(Db.InTransaction());
    Db.Connect();
    // Only the committed row 2 remains.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t"), "1");
}

TEST_F(SqliteConnection, ForeignKeysOnAndFailuresRaise) {
    // Foreign keys are on after Connect without being asked for.
    EXPECT_EQ(Scalar("PRAGMA foreign_keys"), "1");
    Db.ExecSQL("CREATE TABLE child (id INTEGER PRIMARY KEY, t_id INTEGER REFERENCES t (id))");
    EXPECT_THROW(Db.ExecSQL("INSERT INTO child (t_id) VALUES (42)"), EDatabaseError);
    EXPECT_THROW(Db.ExecSQL("SELECT * FROM nowhere"), EDatabaseError);
    // Text holding two statements is refused, and none of it runs: the check below finds no table
    // z.
    EXPECT_THROW(Db.ExecSQL("SELECT 1; SELECT 2"), EDatabaseError);
    EXPECT_THROW(Db.ExecSQL("CREATE TABLE z (a INTEGER); INSERT INTO z VALUES (1)"), EDatabaseError);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'z'"), "0");
    // A trailing comment and an empty statement after the single statement are accepted.
    EXPECT_EQ(Scalar("SELECT 7; -- a closing comment\n;"), "7");
    // PRAGMA passes through, also with a value
    Db.ExecSQL("PRAGMA foreign_keys = OFF");
    EXPECT_EQ(Scalar("PRAGMA foreign_keys"), "0");
    Db.ExecSQL("INSERT INTO child (t_id) VALUES (42)");
}

TEST_F(SqliteConnection, WaitsForAnotherWriterInsteadOfFailingAtOnce) {
    TUniConnection other;  // a desktop program holding the file for a moment
    SetUpSqlite(other, Db.Database());
    other.Connect();
    // A second connection to the same file holds a write transaction open.
    other.StartTransaction();
    other.ExecSQL("INSERT INTO t (id) VALUES (1)");
    // Commits after 300 ms from another thread; the insert below must wait for it rather than fail
    // at once on the busy file.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Commit();
    });
    EXPECT_NO_THROW(Db.ExecSQL("INSERT INTO t (id) VALUES (2)"));
    // Joined before other goes out of scope, since the thread uses it.
    holder.join();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t"), "2");
}

TEST_F(SqliteConnection, SchemaChangeAfterCachedPrepare) {
    Db.ExecSQL("INSERT INTO t (id, s) VALUES (1, 'a')");
    // SELECT * first returns id as its first column.
    EXPECT_EQ(Scalar("SELECT * FROM t"), "1");
    Db.ExecSQL("DROP TABLE t");
    Db.ExecSQL("CREATE TABLE t (s VARCHAR(5), id INTEGER)");
    Db.ExecSQL("INSERT INTO t VALUES ('x', 1)");
    // After t is rebuilt with s first, the same text returns s, so a statement prepared for the
    // old layout is not reused as it stood.
    EXPECT_EQ(Scalar("SELECT * FROM t"), "x");
    TUniQuery q(&Db);
    q.SetSQL("SELECT * FROM t");
    q.Open();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);
    EXPECT_EQ(q.Fields(0).FieldName(), "s");
}

TEST(SqliteConnect, MissingFileAndListenersAndLists) {
    TTempFolder folder;
    TUniConnection db;
    db.SetProviderName("SQLite");
    db.SetDatabase(folder.File("missing.db"));
    // A plain Connect refuses a missing file and does not create it.
    EXPECT_THROW(db.Connect(), EDatabaseError);
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.db")));

    std::vector<bool> events;
    auto id = db.AddConnectChangeHandler([&](bool connected) { events.push_back(connected); });
    // ForceCreateDatabase in the connect string allows the file to be created.
    db.SetConnectString("Provider Name=SQLite;Database=" + folder.File("x.db") +
                        ";SQLite.ForceCreateDatabase=True");
    db.Connect();
    db.ExecSQL("CREATE TABLE a (x INTEGER)");
    db.ExecSQL("CREATE VIEW v AS SELECT x FROM a");
    // Views are listed together with tables.
    EXPECT_EQ(db.GetTableNames(), (std::vector<std::string>{"a", "v"}));
    EXPECT_EQ(db.GetDatabaseNames(), std::vector<std::string>{"main"});
    db.Disconnect();
    db.RemoveConnectChangeHandler(id);
    db.Connect();
    // The handler saw the connect and the disconnect, but not the reconnect that followed its
    // removal.
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_THROW(db.SetConnectString("Bogus=1"), EDatabaseError);
    // Both texts are malformed and each holds the password: one leaves a quote unclosed, the other
    // has a part with no "=".
    for (const char* text : {"Provider Name=SQLite;Password='tajne;haslo", "Password=tajne;haslo;Port=1"}) {
        try {
            db.SetConnectString(text);
            ADD_FAILURE() << text;
        } catch (const EDatabaseError& e) {  // the message never repeats the password
            EXPECT_EQ(std::string(e.what()).find("tajne"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("haslo"), std::string::npos) << e.what();
        }
    }

    bool freed = false;
    {
        // The free notification fires when this connection is destroyed at the end of the block.
        TUniConnection other;
        other.AddFreeNotification([&] { freed = true; });
    }
    EXPECT_TRUE(freed);
}

TEST(SqliteConnect, CollationsAndFunctions) {
    TTempFolder folder;
    TUniConnection db;
    SetUpSqlite(db, folder.File("f.db"));
    db.Connect();
    // REVERSED compares b to a, so it orders descending and 'b' comes first.
    db.RegisterCollation("REVERSED", [](std::string_view a, std::string_view b) { return b.compare(a); });
    // TWICE repeats its one argument's text and passes a null through.
    db.RegisterFunction("TWICE", 1, [](const std::vector<TVariant>& args) {
        return args[0].IsNull() ? TVariant() : TVariant(args[0].AsString() + args[0].AsString());
    });
    TUniQuery q(&db);
    q.SetSQL(
        "SELECT TWICE(x), TWICE(NULL) FROM (SELECT 'a' AS x UNION SELECT 'b') ORDER BY x COLLATE REVERSED");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "bb");
    EXPECT_TRUE(q.Fields(1).IsNull());
}

}  // namespace
