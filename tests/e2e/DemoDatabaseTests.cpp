// The demo database tool of the run script: what it stores, read back through the server's own stores,
// and that running it again changes nothing but a changed password.
#include <gtest/gtest.h>

#include "e2e/E2eKit.h"
#include "foundation/uDatabase.h"
#include "host/uModuleRegistration.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

namespace {

using namespace e2e;

class DemoDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAllModules();
        ASSERT_EQ(FillDemoDatabase(File, "pierwsze-haslo").ExitCode, 0);
    }
    void Open() {
        TDbConnectionParams params;
        params.Name = "Demo";
        params.Provider = "SQLite";
        params.Database = File;
        ASSERT_TRUE(Db.Connect(params)) << Db.LastError();
    }
    // Every row of every table, so that any change shows.
    std::string Snapshot() {
        TSqliteFile db(File);
        std::string all;
        for (const std::string& table :
             db.Column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
            std::string columns;
            for (const std::string& column : db.Column("SELECT name FROM pragma_table_info('" + table + "')"))
                columns += (columns.empty() ? "" : " || ',' || ") + std::string("quote(\"") + column + "\")";
            for (const std::string& row :
                 db.Column("SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid"))
                all += table + " " + row + "\n";
        }
        return all;
    }
    bool SignsIn(const std::string& password) {
        TUserRepository users(Db.UniConnection());
        TUser user;
        return users.Authenticate("demo", password, user) == lrSuccess;
    }

    TTempDir Folder;
    std::string File = Folder.File("demo.db");
    TdmDatabase Db;
};

TEST_F(DemoDatabase, HoldsACompanyAUserWithThePasswordAndTheBuiltInIndicators) {
    Open();
    TCompanyRepository companies(Db.UniConnection());
    TCompany company;
    EXPECT_TRUE(companies.FindByNip("1234563218", company));
    EXPECT_EQ(companies.CompanyCount(), 1);
    EXPECT_TRUE(SignsIn("pierwsze-haslo"));
    EXPECT_FALSE(SignsIn("inne-haslo"));
    TIndicatorRepository indicators(Db.UniConnection());
    TIndicatorService service(&indicators);
    EXPECT_TRUE(service.MissingCatalogValues().empty());
    EXPECT_GT(indicators.ValueCount(), 0);
}

TEST_F(DemoDatabase, RunningAgainChangesNothingButAChangedPassword) {
    const std::string before = Snapshot();
    const TRunResult again = FillDemoDatabase(File, "pierwsze-haslo");
    EXPECT_EQ(again.ExitCode, 0) << again.Output;
    EXPECT_EQ(Snapshot(), before);

    EXPECT_EQ(FillDemoDatabase(File, "drugie-haslo").ExitCode, 0);
    EXPECT_NE(Snapshot(), before);
    Open();
    EXPECT_TRUE(SignsIn("drugie-haslo"));
    EXPECT_FALSE(SignsIn("pierwsze-haslo"));
    TUserRepository users(Db.UniConnection());
    EXPECT_EQ(users.UserCount(), 1);
}

TEST_F(DemoDatabase, AnEmptyPasswordIsRefused) {
    const TRunResult run = FillDemoDatabase(Folder.File("inna.db"), "");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("inna.db")));
}

}  // namespace
