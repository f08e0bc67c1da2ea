// The in-process side of bench/portal/run.sh: how many password verifications of one stored user's
// hash one thread does per second. Arguments: the SQLite file, the login, the password, the seconds.
// Prints "<verifications per second>".
#include <cstdio>
#include <string>

#include "InProcessRate.h"
#include "users/uUserRepository.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <sqlite file> <login> <password> <seconds>\n", argv[0]);
        return 2;
    }
    try {
        TdmDatabase database;
        OpenBenchDatabase(database, argv[1]);
        TUserRepository users(database.UniConnection());
        TUser user;
        if (!users.FindByLogin(argv[2], user)) throw Exception("no such user");
        const std::string password = argv[3];
        const TCallRate rate = MeasureCalls(std::stod(argv[4]), [&] {
            if (!VerifyPassword(password, user.PasswordHash)) throw Exception("the password does not verify");
        });
        std::printf("%.3f\n", rate.PerSecond);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
