/*
 * Checks that WindowsEnvironmentValue returns each of COMPUTERNAME, USERNAME and USERDOMAIN as
 * set, and derives the ones that are unset or empty. A missing computer name comes from the host
 * name source, a missing user from the effective login name, and a missing domain from the
 * computer name. The fixture saves and clears the three variables and installs a fixed host name
 * before each test, then restores them, so results do not depend on the machine running the tests.
 * ComputerName is also checked for cutting a host name to a NetBIOS-style name.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/system/WindowsEnvironment.h"

namespace {

// Index order here matches FSaved and the per-case values arrays, so index i always names the same
// variable.
const char* const Variables[] = {"COMPUTERNAME", "USERNAME", "USERDOMAIN"};

// The login name as the system's own tool reports it for the effective user.
std::string LoginNameFromId() {
    std::string name;
    if (FILE* pipe = popen("id -un", "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) name += buffer;
        pclose(pipe);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

class WindowsEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // Only set variables are saved; an unset one stays nullopt so TearDown unsets it
            // again.
            if (const char* value = getenv(Variables[i])) FSaved[i] = value;
            unsetenv(Variables[i]);
        }
        // A fixed host name makes every derived value predictable: its part before the first dot,
        // "serwer-kadry", is the expected computer name and domain.
        SetHostNameSourceForTests([] { return std::string("serwer-kadry.firma.local"); });
    }
    void TearDown() override {
        SetHostNameSourceForTests(nullptr);
        for (int i = 0; i < 3; ++i)
            if (FSaved[i])
                setenv(Variables[i], FSaved[i]->c_str(), 1);
            else
                unsetenv(Variables[i]);
    }
    std::optional<std::string> FSaved[3];
};

TEST_F(WindowsEnvironment, SetVariablesWinAndUnsetOrEmptyOnesAreDerived) {
    const std::string login = LoginNameFromId();
    // Guards the derived-user expectations, which would otherwise be compared against an empty
    // name.
    ASSERT_FALSE(login.empty());
    struct Case {
        const char* what;
        // nullptr and "" are distinct inputs: unset versus set but empty. The cases expect both to
        // be derived.
        const char* computer;  // nullptr: unset
        const char* user;
        const char* domain;
        std::string expectComputer, expectUser, expectDomain;
    };
    const Case cases[] = {
        {"all unset", nullptr, nullptr, nullptr, "serwer-kadry", login, "serwer-kadry"},
        {"all empty", "", "", "", "serwer-kadry", login, "serwer-kadry"},
        {"all set", "KADRY1", "jan", "FIRMA", "KADRY1", "jan", "FIRMA"},
        // A local account's domain is the computer's name, a set one included.
        {"only the computer set", "KADRY1", nullptr, "", "KADRY1", login, "KADRY1"},
        {"only the user set", "", "jan", nullptr, "serwer-kadry", "jan", "serwer-kadry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every variable is set or unset on every pass, so no value carries over from the previous
        // case.
        const char* values[] = {c.computer, c.user, c.domain};
        for (int i = 0; i < 3; ++i)
            if (values[i])
                setenv(Variables[i], values[i], 1);
            else
                unsetenv(Variables[i]);
        EXPECT_EQ(WindowsEnvironmentValue(TWindowsVariable::ComputerName), c.expectComputer);
        EXPECT_EQ(WindowsEnvironmentValue(TWindowsVariable::UserName), c.expectUser);
        EXPECT_EQ(WindowsEnvironmentValue(TWindowsVariable::UserDomain), c.expectDomain);
    }
}

// Traced cases: the text before the first dot is kept, then at most 15 characters.
// "bardzo-dluga-nazwa-komputera" becomes its first 15, "bardzo-dluga-na", and an exact 15 stays
// whole. A leading dot or an empty host leaves nothing, so the name falls back to "localhost".
TEST_F(WindowsEnvironment, ComputerNameIsTheHostNameCutAsANetBiosName) {
    struct Case {
        // A plain function pointer, to which each captureless lambda below converts.
        std::string (*host)();
        const char* expected;
    };
    const Case cases[] = {
        {[] { return std::string("KOMPUTER1.firma.local"); }, "KOMPUTER1"},
        {[] { return std::string("bardzo-dluga-nazwa-komputera"); }, "bardzo-dluga-na"},
        {[] { return std::string("abcdefghijklmno"); }, "abcdefghijklmno"},
        {[] { return std::string(".firma.local"); }, "localhost"},
        {[] { return std::string(); }, "localhost"},  // the host name could not be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SetHostNameSourceForTests(c.host);
        EXPECT_EQ(ComputerName(), c.expected);
        // COMPUTERNAME is unset by SetUp, so the variable's value must be the derived
        // ComputerName.
        EXPECT_EQ(WindowsEnvironmentValue(TWindowsVariable::ComputerName), c.expected);
    }
}

}  // namespace
