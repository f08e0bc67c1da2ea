// Money through the repositories' statement helpers on SQLite: rounded to the column's scale before it is
// stored, as SQL Server would store it, and read back with NULL as 0.
#include <gtest/gtest.h>

#include "foundation/uStoreQuery.h"
#include "platform/db/TempDb.h"

namespace {

class StoreQueryMoney : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSqlite(Db, Folder.File("db.sqlite"));
        Db.Connect();
        Db.ExecSQL("CREATE TABLE kwoty (id INTEGER PRIMARY KEY, grosze DECIMAL(18,2), czterocyfrowe DECIMAL(18,4))");
    }
    // Stores the amount in both columns and reads them back.
    std::pair<Money, Money> RoundTrip(Money amount) {
        StoreQuery::Exec(&Db, "DELETE FROM kwoty");
        StoreQuery::Exec(&Db, "INSERT INTO kwoty (id, grosze, czterocyfrowe) VALUES (1, :grosze, :cztery)",
                         {StoreQuery::Currency("grosze", amount), StoreQuery::Currency("cztery", amount, 4)});
        const auto query = StoreQuery::Open(&Db, "SELECT grosze, czterocyfrowe FROM kwoty");
        return {StoreQuery::MoneyField(*query, "grosze"), StoreQuery::MoneyField(*query, "czterocyfrowe")};
    }
    TTempFolder Folder;
    TUniConnection Db;
};

}  // namespace

TEST_F(StoreQueryMoney, AmountsAreStoredAtTheColumnScaleHalvesAwayFromZero) {
    struct Case {
        const char* amount;
        const char* grosze;
    };
    const Case cases[] = {{"12.345", "12.35"},   {"-12.345", "-12.35"}, {"12.3449", "12.34"},
                          {"0.005", "0.01"},      {"-0.005", "-0.01"},   {"0.0049", "0"},
                          {"1234567.89", "1234567.89"}, {"0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const auto [grosze, four] = RoundTrip(Money::Parse(c.amount));
        EXPECT_EQ(grosze, Money::Parse(c.grosze));
        EXPECT_EQ(four, Money::Parse(c.amount));
    }
}

TEST_F(StoreQueryMoney, NullReadsAsZero) {
    Db.ExecSQL("INSERT INTO kwoty (id) VALUES (1)");
    const auto query = StoreQuery::Open(&Db, "SELECT grosze FROM kwoty");
    EXPECT_EQ(StoreQuery::MoneyField(*query, "grosze"), Money());
}
