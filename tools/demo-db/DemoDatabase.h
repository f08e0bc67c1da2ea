#pragma once
// A small demo in an SQLite file, written through the server's own stores: the schema of every module,
// one company, one user with a password and the built-in indicator values; given their passwords, also an
// employee (a person with an open-ended full-time contract and an account linked to it) and his supervisor
// with the approval rights, each account with an e-mail address at firma.test. Running it again keeps what
// is there, only refreshes a password that differs and gives an address to an account that has none.
#include <string>

// What a run did to one account.
struct TDemoAccountChange {
    bool Added = false;
    bool PasswordChanged = false;
    std::string EmailAdded;  // the address given to an account that had none
};

struct TDemoDatabaseResult {
    bool CompanyAdded = false;
    TDemoAccountChange User;
    int IndicatorsAdded = 0;
    TDemoAccountChange Employee;
    TDemoAccountChange Supervisor;
};

// "dodany", "bez zmian", or what changed: "z adresem e-mail <address>", "z nowym hasłem", or
// "z adresem e-mail <address> i nowym hasłem".
std::string DemoAccountChangeText(const TDemoAccountChange& AChange);

// The passwords of the three accounts; without the employee's and supervisor's only the demo user is made.
struct TDemoPasswords {
    std::string Demo;
    std::string Employee;
    std::string Supervisor;
};

constexpr const char* DemoLogin = "demo";
constexpr const char* DemoCompanyNip = "1234563218";
constexpr const char* DemoEmployeeLogin = "pracownik";
constexpr const char* DemoSupervisorLogin = "kierownik";

// Creates the file when missing. Raises an Exception (core/Exception.h) with a Polish message on any
// failure.
TDemoDatabaseResult FillDemoDatabase(const std::string& ADatabaseFile, const TDemoPasswords& APasswords);
