// The in-process side of bench/portal/saldo.sh: how many times per second one thread does the store calls
// behind GET /api/v1/saldo of a signed-in employee (the session read with its sliding write, the user, the
// session's company and the user's roles in it, the linked person and the person's leave balance of the
// year) on the server's SQLite file, without the frame, HTTP or JSON. Arguments: the server's connections
// file, the session token, the seconds. Prints "<reads per second> <CPU milliseconds per read>".
#include <cstdio>
#include <memory>
#include <string>

#include "InProcessRate.h"
#include "core/DateTime.h"
#include "foundation/uDbConnectionConfig.h"
#include "host/uModuleRegistration.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeavePayrollAdapter.h"
#include "leave/uLeaveRequestRepository.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/repository/uPayrollRepository.h"
#include "portal/uMervishPortalRepository.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <connections file> <session token> <seconds>\n", argv[0]);
        return 2;
    }
    try {
        RegisterAllModules();
        // The server's own connection, options included.
        TDbConnectionConfig connections;
        connections.LoadFromFile(argv[1]);
        TDbConnectionParams params;
        if (!connections.GetDefault(params)) throw Exception("no default connection");
        TdmDatabase database;
        if (!database.Connect(params)) throw Exception(database.LastError());
        TUniConnection* connection = database.UniConnection();
        // Built as the server builds them at start.
        TIndicatorRepository indicatorRepository(connection);
        TIndicatorService indicators(&indicatorRepository);
        const TIndicatorServiceFunc service = [&indicators] { return &indicators; };
        TPayrollRepository payroll(connection, std::make_shared<TIndicatorPayrollRates>(service),
                                   std::make_shared<TIndicatorContractRates>(service));
        TUserRepository users(connection);
        const auto leavePayroll = std::make_shared<TLeavePayrollAdapter>(&payroll);
        TLeaveApproverRepository approvers(leavePayroll, &users);
        TLeaveRequestRepository requests(leavePayroll, approvers.Resolver());
        requests.CreateSchema();
        TMervishPortalRepository portal(connection);
        const std::string token = argv[2];
        const int year = YearOf(Today());

        // One GET /api/v1/saldo's store calls; the checks keep the reads from being optimised away and
        // stop the run on a wrong token.
        const auto balanceRead = [&] {
            TMervishPortalSession session;
            if (!portal.FindSession(token, session)) throw Exception("no such session");
            TUser user;
            if (!users.FindById(session.UserId, user)) throw Exception("no such user");
            TCompany company;
            if (!payroll.Companies().FindById(session.CompanyId, company)) throw Exception("no such company");
            users.ApplyCompany(user, company.Id);
            const int32_t person = approvers.PersonOfUser(company.Id, user.Id);
            if (person <= 0) throw Exception("the user is linked to no person");
            return requests.Balance(person, year, user).EntitlementHours;
        };

        const TCallRate rate = MeasureCalls(std::stod(argv[3]), balanceRead);
        std::printf("%.3f %.3f\n", rate.PerSecond, rate.CpuMsPerCall);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
