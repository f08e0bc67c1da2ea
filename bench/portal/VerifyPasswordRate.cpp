// The in-process side of bench/portal/run.sh: how many password verifications of one stored user's
// hash one thread does per second. Arguments: the SQLite file, the login, the password, the seconds.
// Prints "<verifications per second>".
#include <chrono>
#include <cstdio>
#include <string>

#include "core/Exception.h"
#include "foundation/uDatabase.h"
#include "users/uUserRepository.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <sqlite file> <login> <password> <seconds>\n", argv[0]);
        return 2;
    }
    try {
        TdmDatabase database;
        TDbConnectionParams params;
        params.Name = "Bench";
        params.Provider = "SQLite";
        params.Database = argv[1];
        if (!database.Connect(params)) throw Exception(database.LastError());
        TUserRepository users(database.UniConnection());
        TUser user;
        if (!users.FindByLogin(argv[2], user)) throw Exception("no such user");
        const std::string password = argv[3];
        const double seconds = std::stod(argv[4]);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        int count = 0;
        double elapsed = 0;
        do {
            if (!VerifyPassword(password, user.PasswordHash)) throw Exception("the password does not verify");
            ++count;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        std::printf("%.3f\n", count / elapsed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
