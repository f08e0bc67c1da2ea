// Dates another program stored in any form SQLite holds (texts with or without a time, with "T", bare;
// Julian day numbers): a dated substitution routes a request to the substitute, and a colleague's waiting
// request is a collision, exactly on the days the dates say, through the portal's routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PortalLeaveApiTestKit.h"
#include "core/FileUtils.h"
#include "core/Format.h"
#include "foundation/uLogger.h"
#include "payroll/model/uPayrollCalendar.h"
#include "platform/db/StoredDateForms.h"

namespace {

using DateForms::StoredDateForms;
using DateForms::TStoredDateForm;
using PortalTest::TLeaveAnswer;
using PortalTest::TPortalLeaveTest;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// A stored period against a day or a period of interest: whether they share a day.
struct TStoredPeriod {
    const char* Name;
    int FromOffset, ToOffset;  // days from the first (to the last) day of interest
    bool Shared;
};

class PortalLeaveStoredDateForms : public TPortalLeaveTest {
protected:
    // Stefan's dated substitute Piotr, the only one, with its dates as SQL literals; its id.
    int32_t StoreSubstitution(const std::string& AFrom, const std::string& ATo) {
        Db.Exec("DELETE FROM mervish_zastepstwo");
        Db.Exec(Format(
            "INSERT INTO mervish_zastepstwo (id_firma, id_uzytkownik_zastepowany, id_uzytkownik_zastepca, "
            "data_od, data_do) VALUES (%d, %d, %d, %s, %s)",
            Company, Stefan, Piotr, AFrom, ATo));
        return static_cast<int32_t>(Db.Scalar("SELECT id FROM mervish_zastepstwo"));
    }
    // The request's dates rewritten in the form, as another program would have stored them.
    void StoreDates(int32_t ARequestId, const TStoredDateForm& AForm, TDate AFrom, TDate ATo) {
        Db.Exec(Format("UPDATE mervish_wniosek SET data_od = %s, data_do = %s WHERE id = %d",
                       AForm.Literal(AFrom), AForm.Literal(ATo), ARequestId));
    }
    TLeaveAnswer Decide(int32_t AId, const std::string& AToken, bool AAccept) {
        return Post(Url(AId, "/decyzja"), AToken, TJson{{"akceptuj", AAccept}, {"wersja", 0}});
    }

    std::string PiotrToken = TokenOf(Piotr);
    std::string StefanToken = TokenOf(Stefan);
};

TEST_F(PortalLeaveStoredDateForms, ADatedSubstitutionRoutesToTheSubstituteExactlyOnItsDays) {
    const TDate today = DateOf(Now);
    const TStoredPeriod periods[] = {
        {"ending today", -3, 0, true},       {"starting today", 0, 3, true},     {"today alone", 0, 0, true},
        {"ending yesterday", -3, -1, false}, {"starting tomorrow", 1, 3, false},
    };
    TDate leaveDay = D(2025, 8, 4);  // a Monday; each case files a leave a week after the last
    for (const TStoredDateForm& form : StoredDateForms())
        for (const TStoredPeriod& period : periods) {
            SCOPED_TRACE(std::string(form.Name) + ", " + period.Name);
            StoreSubstitution(form.Literal(today + period.FromOffset), form.Literal(today + period.ToOffset));
            Notifier->Calls.clear();
            const TLeaveRequest leave = FileAsJan(akLeave, leaveDay, leaveDay);
            do leaveDay += 7;  // a holiday Monday has no working day to take
            while (IsPublicHoliday(leaveDay));
            // Both are told of the new request when the substitution is in force, the supervisor alone when
            // not.
            ASSERT_EQ(Notifier->Calls.size(), 1u);
            EXPECT_EQ(Notifier->Calls[0], "submitted " + leave.Number + " 1 " + (period.Shared ? "2" : "1"));

            const TLeaveAnswer list = Get("/api/v1/wnioski/do-akceptacji", PiotrToken);
            ASSERT_EQ(list.Status, 200) << list.Body;
            ASSERT_EQ(list.Data().size(), period.Shared ? 1u : 0u);
            if (period.Shared) {
                EXPECT_EQ(list.Data()[0]["wniosek"]["id"], leave.Id);
                EXPECT_FALSE(list.Data()[0]["wZastepstwieZa"].is_null());
            }
            EXPECT_EQ(Get("/api/v1/ja", PiotrToken).Data()["doAkceptacji"], period.Shared ? 1 : 0);

            const TLeaveAnswer decision = Decide(leave.Id, PiotrToken, true);
            EXPECT_EQ(decision.Status, period.Shared ? 200 : 403) << decision.Body;
            // The supervisor decides what the substitute could not.
            if (decision.Status != 200) {
                EXPECT_EQ(Decide(leave.Id, StefanToken, true).Status, 200);
            }
        }
}

TEST_F(PortalLeaveStoredDateForms, AColleaguesWaitingRequestCollidesExactlyOnItsDays) {
    const TDate first = D(2025, 7, 14), last = D(2025, 7, 18);
    const TLeaveRequest leave = FileAsJan(akLeave, first, last);
    int32_t annaPerson = 0;
    Employee("anna", "Nowak", annaPerson);
    Db.Supervisor(Company, annaPerson, Stefan, D(2020, 1, 1));
    // Offsets of the start from the first day and of the end from the last day of Jan's leave.
    const TStoredPeriod periods[] = {
        {"ending on the first day", -8, -4, true},
        {"starting on the last day", 4, 2, true},
        {"inside", 1, -1, true},
        {"ending the day before", -8, -5, false},
        {"starting the day after", 5, 3, false},
    };
    for (const TStoredDateForm& form : StoredDateForms())
        for (const TStoredPeriod& period : periods) {
            SCOPED_TRACE(std::string(form.Name) + ", " + period.Name);
            Db.Exec("DELETE FROM mervish_wniosek WHERE id_umowa_wykonawca = " + std::to_string(annaPerson));
            LeaveTest::TSeedRequest seed;
            seed.PersonId = annaPerson;
            seed.From = first;
            const int32_t anna = AddRequest(seed);
            StoreDates(anna, form, first + period.FromOffset, last + period.ToOffset);

            const TLeaveAnswer collisions = Get(Url(leave.Id, "/kolizje"), StefanToken);
            ASSERT_EQ(collisions.Status, 200) << collisions.Body;
            std::vector<int32_t> listed;
            for (const TJson& c : collisions.Data())
                if (c["zrodlo"] == "wniosek") listed.push_back(c["osoba"]["id"].get<int32_t>());
            EXPECT_EQ(listed, period.Shared ? std::vector<int32_t>{annaPerson} : std::vector<int32_t>{});

            std::vector<int32_t> overlapping;
            for (const TLeaveRequest& r : Workflow.PendingOverlapping(annaPerson, first, last))
                overlapping.push_back(r.Id);
            EXPECT_EQ(overlapping, period.Shared ? std::vector<int32_t>{anna} : std::vector<int32_t>{});
        }
}

// A date that cannot be read fails the call as any error does, and the log line says where it is stored.
TEST_F(PortalLeaveStoredDateForms, AnUnreadableDateIsNamedInTheLogAndTheAnswerStaysTheServers) {
    struct TCase {
        const char* From;
        const char* To;
        const char* Place;  // the column and its value
    };
    FileAsJan(akLeave, D(2025, 8, 4), D(2025, 8, 8));  // a request for the routing to read the day's data
    const TCase cases[] = {
        // A number beyond the Julian days of years 1-9999.
        {"2460850.5", "1e12", "data_do (id %d): '1000000000000'"},
        // A year of five digits, which sorts as text before "2025".
        {"'10000-01-01'", "'2025-07-05'", "data_od (id %d): '10000-01-01'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Place);
        const int32_t id = StoreSubstitution(c.From, c.To);
        const TLeaveAnswer me = Get("/api/v1/ja", PiotrToken);
        EXPECT_EQ(me.Status, 500);
        EXPECT_EQ(me.Code(), "serwer");
        EXPECT_EQ(me.Message(),
                  "Błąd serwera portalu - spróbuj ponownie za chwilę. Szczegóły są w dzienniku serwera.");
        const std::string log = ReadFileBytes(LogFileName());
        const std::string line = "GET /api/v1/ja - EConvertError: mervish_zastepstwo." + Format(c.Place, id) +
                                 " is not a valid date and time\r\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

}  // namespace
