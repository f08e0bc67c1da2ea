// The benefits granted on an open payroll list through the real console run on the demo data: the
// supervisor's acceptance of a leave recalculates the employee's item, which then carries every bonus,
// award, fund benefit (split at what a previous program left of the yearly exemption) and holiday benefit
// under its name, the attendance bonus reduced for the leave's days.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/DateTime.h"
#include "core/Format.h"
#include "core/Money.h"
#include "e2e/E2ePortalApi.h"
#include "foundation/uDatabase.h"
#include "host/uModuleRegistration.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/benefits/uSocialFundRepository.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/repository/uPayrollRepository.h"
#include "users/uCompanyRepository.h"

namespace {

using namespace e2e;

class PayrollBenefitsRun : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAllModules();
        std::filesystem::copy_file(SharedStaffedDemoDatabase(), Database);
        WriteConnectionsFile(Connections, Database);
        TDbConnectionParams params;
        params.Name = "Test";
        params.Provider = "SQLite";
        params.Database = Database;
        ASSERT_TRUE(Db.Connect(params)) << Db.LastError();
        TCompany demo;
        ASSERT_TRUE(TCompanyRepository(Db.UniConnection()).FindByNip("1234563218", demo));
        DemoId = demo.Id;
        Jan = std::stoi(
            TSqliteFile(Database).Column("SELECT id FROM umowa_wykonawca WHERE pesel = '90010112356'")[0]);
    }

    // January of this year (31 days) on an open list holding the employee's item, with everything below
    // granted on that list through the stores, and the holiday benefit written as the desktop program
    // writes it; the item recalculated once all is in place.
    // Runs AProc over the payroll store on the indicators of the test's database.
    void WithPayroll(const std::function<void(TPayrollRepository&)>& AProc) {
        TIndicatorRepository indicatorRepository(Db.UniConnection());
        TIndicatorService indicators(&indicatorRepository);
        const TIndicatorServiceFunc service = [&indicators] { return &indicators; };
        TPayrollRepository payroll(Db.UniConnection(), std::make_shared<TIndicatorPayrollRates>(service),
                                   std::make_shared<TIndicatorContractRates>(service));
        AProc(payroll);
    }
    // January of this year on an open list holding the employee's item.
    void OpenJanuaryList(TPayrollRepository& payroll) {
        TPayroll list = payroll.NewPayroll(DemoId, Year, 1);
        payroll.SavePayroll(list, "test");
        ListId = list.Id;
        const std::vector<TEmploymentContract> contracts = payroll.GetContracts(DemoId, Jan);
        ASSERT_EQ(contracts.size(), 1u);
        ItemId = payroll.AddItem(ListId, contracts.front().Id, "test").Id;
    }

    // Saves the bonus type (with contributions and tax, active) and grants it to the employee for January on
    // the list; an amount of 0 for a sales bonus reads the sales register.
    void GrantForJanuary(TPayrollBonusRepository& ABonuses, TBonusType AType, Money AAmount) {
        AType.CompanyId = DemoId;
        AType.Zus = true;
        AType.Pit = true;
        AType.Active = true;
        ABonuses.SaveBonusType(AType, "test");
        TBonusGrant grant;
        grant.CompanyId = DemoId;
        grant.TypeId = AType.Id;
        grant.PersonId = Jan;
        grant.ForFrom = EncodeDate(Year, 1, 1);
        grant.ForTo = EncodeDate(Year, 1, 31);
        grant.PayrollId = ListId;
        grant.PayYear = Year;
        grant.PayMonth = 1;
        grant.Amount = AAmount;
        ABonuses.SaveBonusGrant(grant, "test");
    }

    void GrantBenefitsOnJanuaryList() {
        WithPayroll([&](TPayrollRepository& payroll) { GrantBenefitsOnJanuaryList(payroll); });
    }
    void GrantBenefitsOnJanuaryList(TPayrollRepository& payroll) {
        OpenJanuaryList(payroll);

        TPayrollBonusRepository bonuses(&payroll);
        const auto grantBonus = [&](const std::string& AName, TBonusPeriod APeriod, const char* AAmount,
                                    TBonusAbsenceKinds AReducedBy) {
            TBonusType type;
            type.Name = AName;
            type.Period = APeriod;
            type.Method = bmAmount;
            type.AbsenceKinds = AReducedBy;
            type.AbsenceMode = bamProportional;
            GrantForJanuary(bonuses, type, Money::Parse(AAmount));
        };
        grantBonus("Premia frekwencyjna", bnpMonthly, "1000", {akLeave});
        grantBonus("Premia uznaniowa", bnpNone, "500", {});
        TJubileeAward award;
        award.CompanyId = DemoId;
        award.PersonId = Jan;
        award.Years = 10;
        award.RightDate = EncodeDate(Year, 1, 2);
        award.Percent = Money::Parse("50");
        award.BaseSalary = Money::Parse("7000");
        award.Amount = Money::Parse("3500");
        award.PayrollId = ListId;
        award.PayYear = Year;
        award.PayMonth = 1;
        bonuses.SaveJubileeAward(award, "test");

        TSocialFundRepository fund(&payroll);
        TSocialFundYear fundYear = TSocialFundYear::Make(DemoId, Year, fund.KnownBaseWage(Year));
        fund.SaveYear(fundYear, "test");
        TSocialPreviousExemption previous;
        previous.CompanyId = DemoId;
        previous.PersonId = Jan;
        previous.Year = Year;
        previous.Amount = Money::Parse("600");
        fund.SavePreviousExemption(previous, "test");
        for (const auto& [name, amount] : {std::pair{"Wczasy", "300"}, std::pair{"Paczka", "250"}}) {
            TSocialBenefitType type;
            type.CompanyId = DemoId;
            type.Name = name;
            type.Active = true;
            fund.SaveBenefitType(type, "test");
            TSocialBenefitGrant grant;
            grant.CompanyId = DemoId;
            grant.BenefitTypeId = type.Id;
            grant.PersonId = Jan;
            grant.Amount = Money::Parse(amount);
            grant.GrantDate = EncodeDate(Year, 1, 5);
            grant.PayrollId = ListId;
            grant.PayYear = Year;
            grant.PayMonth = 1;
            fund.SaveGrant(grant, "test");
        }

        TSqliteFile(Database).Exec(
            Format("INSERT INTO swiadczenie_urlopowe (id_firma, id_umowa_wykonawca, rok, urlop_od, "
                   "kwota, rok_wyplaty, miesiac_wyplaty, id_lista_plac) VALUES (%d, %d, %d, "
                   "'%d-01-12 00:00:00', 1500, %d, 1, %d)",
                   DemoId, Jan, Year, Year, Year, ListId));
        payroll.RecalculatePerson(Jan, 0, true);
    }

    // The item's granted components as "rodzaj|nazwa|kwota|zfss_zwolnienie", in kind and stored order.
    std::vector<std::string> Granted() {
        return TSqliteFile(Database).Column(
            "SELECT rodzaj || '|' || nazwa || '|' || printf('%.2f', kwota) || '|' || zfss_zwolnienie FROM "
            "lista_plac_skladnik WHERE rodzaj BETWEEN 15 AND 18 AND id_lista_plac_pozycja = " +
            std::to_string(ItemId) + " ORDER BY rodzaj, kolejnosc, id");
    }
    std::vector<std::string> Expected(const char* AAttendance) {
        const std::string y = std::to_string(Year);
        return {"15|Premia frekwencyjna za styczeń " + y + "|" + AAttendance + "|0",
                "15|Premia uznaniowa za styczeń " + y + "|500.00|0",
                "16|Nagroda jubileuszowa za 10 lat pracy|3500.00|0",
                "17|Wczasy|300.00|1",
                "17|Paczka|100.00|1",
                "17|Paczka - ponad limit zwolnienia z PIT|150.00|0",
                "18|Świadczenie urlopowe za " + y + " r.|1500.00|0"};
    }

    // Through the running server: the employee files a leave of 12-21 January, his supervisor accepts it,
    // which recalculates the employee's open items.
    void AcceptAJanuaryLeave() {
        WithServer([&] {
            const TCall accepted = FileAndAccept(EncodeDate(Year, 1, 12), EncodeDate(Year, 1, 21));
            ASSERT_EQ(accepted.Status, 200) << accepted.Body;
            EXPECT_EQ(accepted.Data()["stan"]["kod"], 2);
        });
    }
    // Runs AProc while the server runs, the employee and the supervisor signed in.
    void WithServer(const std::function<void()>& AProc) {
        TProgram server({ServerExe(), "/konsola", "/http", "/port=" + std::to_string(Port),
                         "/polaczenia=" + Connections});
        ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();
        Employee = SignIn("pracownik", DemoEmployeePassword);
        Supervisor = SignIn("kierownik", DemoSupervisorPassword);
        AProc();
        server.CloseInput();
        EXPECT_EQ(server.WaitExit(), 0) << server.Output();
    }
    // The employee files a leave of those days and the supervisor accepts it: the decision's answer.
    TCall FileAndAccept(TDate AFrom, TDate ATo) {
        const TCall filed = Post(
            "wnioski", {{"rodzaj", 11}, {"od", IsoDateText(AFrom)}, {"do", IsoDateText(ATo)}, {"uwagi", ""}},
            Employee);
        if (filed.Status != 200) return filed;
        return Post("wnioski/" + std::to_string(filed.Data()["id"].get<int>()) + "/decyzja",
                    {{"akceptuj", true}, {"wersja", filed.Data()["wersja"]}}, Supervisor);
    }
    std::string ItemColumn(const std::string& AColumn) {
        return TSqliteFile(Database).Column(
            "SELECT printf('%.2f', " + AColumn +
            ") FROM lista_plac_pozycja WHERE id = " + std::to_string(ItemId))[0];
    }
    TCall Post(const std::string& APath, const TJson& ABody, const std::string& AToken) {
        return HttpCall("POST", "http://localhost:" + std::to_string(Port) + "/api/v1/" + APath,
                        JsonText(ABody), {"Authorization: Bearer " + AToken});
    }
    std::string SignIn(const std::string& ALogin, const std::string& APassword) {
        const TCall call = Post("logowanie", {{"login", ALogin}, {"haslo", APassword}}, "");
        EXPECT_EQ(call.Status, 200) << call.Body;
        const std::string token = call.Data().value("token", "");
        if (!call.Data().contains("ja")) {
            const TCall chosen = Post("firma", {{"id", DemoId}}, token);
            EXPECT_EQ(chosen.Status, 200) << chosen.Body;
        }
        return token;
    }

    THermeticEnvironment Env;
    std::string Database = Env.Work("benefits.db");
    std::string Connections = Env.Work("polaczenia.txt");
    int Port = FreePort();
    TdmDatabase Db;
    int32_t Year = YearOf(Today());
    int32_t DemoId = 0, Jan = 0, ListId = 0, ItemId = 0;
    std::string Employee, Supervisor;
};

TEST_F(PayrollBenefitsRun, AnAcceptedLeaveRecalculatesEveryBenefitOnTheOpenList) {
    GrantBenefitsOnJanuaryList();
    EXPECT_EQ(Granted(), Expected("1000.00"));
    // Ten calendar days of the 31: the attendance bonus keeps 21/31 of 1000.00.
    AcceptAJanuaryLeave();
    EXPECT_EQ(Granted(), Expected("677.42"));
}

// Sales the HR program stored with its dates in other forms count in the sales bonus the acceptance
// recalculates: an entry of the whole month ending on a Julian day number, one whose bare-date end is the
// month's first day and one starting with a time of day on its last (each of those two days of 20.00).
TEST_F(PayrollBenefitsRun, AnAcceptedLeaveRecalculatesASalesBonusFromSalesStoredInAnyForm) {
    WithPayroll([&](TPayrollRepository& payroll) {
        OpenJanuaryList(payroll);
        TPayrollBonusRepository bonuses(&payroll);
        TBonusType type;
        type.Name = "Premia od sprzedaży";
        type.Period = bnpMonthly;
        type.Method = bmSales;
        type.SalesValue = bsvPercent;
        type.Thresholds = {{Money(), Money(10)}};
        GrantForJanuary(bonuses, type, Money());
    });
    const std::string y = std::to_string(Year), before = std::to_string(Year - 1);
    TSqliteFile(Database).Exec(
        Format("INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, kwota) VALUES "
               "(%d, %d, '%s-01-01 00:00:00', julianday('%s-01-31'), 10000), "
               "(%d, %d, '%s-12-31 00:00:00', '%s-01-01', 20), "
               "(%d, %d, '%s-01-31T15:00:00', '%s-02-01 00:00:00', 20)",
               DemoId, Jan, y, y, DemoId, Jan, before, y, DemoId, Jan, y, y));
    AcceptAJanuaryLeave();
    // 10 % of 10,000.00 + 10.00 + 10.00.
    EXPECT_EQ(TSqliteFile(Database).Column(
                  "SELECT printf('%.2f', kwota) FROM lista_plac_skladnik WHERE rodzaj = 15 "
                  "AND id_lista_plac_pozycja = " +
                  std::to_string(ItemId)),
              std::vector<std::string>{"1002.00"});
}

// The yearly limit of the pension base in force this year, stored by another program with its first day as
// a Julian day number, is the one the acceptance's recalculation applies, not last year's.
TEST_F(PayrollBenefitsRun, AnAcceptedLeaveRecalculatesThePensionBaseUnderALimitStoredAsANumber) {
    const std::string y = std::to_string(Year);
    TSqliteFile(Database).Exec(
        "DELETE FROM wskaznik_wartosc WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od >= '" + y + "'");
    TSqliteFile(Database).Exec(
        "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) "
        "VALUES ('ZUS_LIMIT_ROCZNY', julianday('" +
        y + "-01-01'), 1234.56, 2, '" + y + "-01-01 00:00:00')");
    WithPayroll([&](TPayrollRepository& payroll) { OpenJanuaryList(payroll); });
    AcceptAJanuaryLeave();
    EXPECT_EQ(ItemColumn("podstawa_emerytalna"), "1234.56");
}

// This year's limit stored by another program in the last half millisecond of last year's 31 December,
// which reads as this year's first day, beside a row of that 31 December written with a "T" (which sorts
// above it): the acceptance's recalculation applies this year's.
TEST_F(PayrollBenefitsRun, AnAcceptedLeaveRecalculatesThePensionBaseUnderALimitStoredJustBeforeTheYear) {
    const std::string before = std::to_string(Year - 1);
    TSqliteFile(Database).Exec(
        "DELETE FROM wskaznik_wartosc WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od >= '" + before + "-12-31'");
    TSqliteFile(Database).Exec(
        "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
        "('ZUS_LIMIT_ROCZNY', '" +
        before + "-12-31T00:00:00', 1111.11, 2, '" + before +
        "-12-01 00:00:00'), "
        "('ZUS_LIMIT_ROCZNY', '" +
        before + "-12-31 23:59:59.9995', 1234.56, 2, '" + before + "-12-01 00:00:00')");
    WithPayroll([&](TPayrollRepository& payroll) { OpenJanuaryList(payroll); });
    AcceptAJanuaryLeave();
    EXPECT_EQ(ItemColumn("podstawa_emerytalna"), "1234.56");
}

// Another program's row in the indicator table that this program cannot read, of a code the payroll never
// asks for, leaves every acceptance alone: each answers 200 and recalculates the item under this year's
// limit of the pension base (changed for each, so that each recalculation shows).
TEST_F(PayrollBenefitsRun, AnAcceptanceAnswersBesideAnotherCodesUnreadableRow) {
    const std::string y = std::to_string(Year), next = std::to_string(Year + 1);
    TSqliteFile(Database).Exec(
        "DELETE FROM wskaznik_wartosc WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od >= '" + y + "'");
    TSqliteFile(Database).Exec(
        "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
        "('ZUS_LIMIT_ROCZNY', '" +
        y + "-01-01 00:00:00', 1000, 2, '" + y + "-01-01 00:00:00')");
    WithPayroll([&](TPayrollRepository& payroll) { OpenJanuaryList(payroll); });
    struct Case {
        std::string Name;
        std::string From;    // data_od literal of the other code's row
        std::string Amount;  // its wartosc literal
    } const cases[] = {
        {"a valid row", "'" + next + "-02-01 00:00:00'", "5"},
        {"a day with a zone", "'" + next + "-02-01T00:00:00Z'", "5"},
        {"a day as the Polish short date", "'01.02." + next + "'", "5"},
        {"an empty day", "''", "5"},
        {"an amount with a blank and a decimal comma", "'" + next + "-02-01 00:00:00'", "'1 234,56'"},
    };
    WithServer([&] {
        int day = 7;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            const std::string base = std::to_string(1000 + day) + ".50";
            TSqliteFile(Database).Exec("UPDATE wskaznik_wartosc SET wartosc = " + base +
                                       " WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od = '" + y +
                                       "-01-01 00:00:00'");
            TSqliteFile(Database).Exec(
                "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
                "('KOD_INNEGO_PROGRAMU', " +
                c.From + ", " + c.Amount + ", 2, '" + y + "-01-01 00:00:00')");
            // Three days hold a working day whatever the year's calendar after the 6th.
            const TCall accepted = FileAndAccept(EncodeDate(Year, 1, day), EncodeDate(Year, 1, day + 2));
            EXPECT_EQ(accepted.Status, 200) << accepted.Body;
            EXPECT_EQ(ItemColumn("podstawa_emerytalna"), base);
            TSqliteFile(Database).Exec("DELETE FROM wskaznik_wartosc WHERE kod = 'KOD_INNEGO_PROGRAMU'");
            day += 3;
        }
    });
}

}  // namespace
