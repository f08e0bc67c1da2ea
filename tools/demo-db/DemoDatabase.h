#pragma once
// A small demo in an SQLite file, written through the server's own stores: the schema of every module,
// one company, one user with a password and the built-in indicator values. Running it again keeps what
// is there and only refreshes the user's password when it differs.
#include <string>

struct TDemoDatabaseResult {
    bool CompanyAdded = false;
    bool UserAdded = false;
    bool PasswordChanged = false;
    int IndicatorsAdded = 0;
};

constexpr const char* DemoLogin = "demo";
constexpr const char* DemoCompanyNip = "1234563218";

// Creates the file when missing. Raises an Exception (core/Exception.h) with a Polish message on any
// failure.
TDemoDatabaseResult FillDemoDatabase(const std::string& ADatabaseFile, const std::string& APassword);
