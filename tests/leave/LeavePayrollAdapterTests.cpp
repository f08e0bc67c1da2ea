// The leave workflow over the real payroll repository through the adapter, on a seeded SQLite file: an
// acceptance writes the absence and recalculates the open item, a payroll refusal takes the whole
// decision back.
#include "leave/uLeavePayrollAdapter.h"

#include <mutex>

#include "core/Exception.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRequestRepository.h"
#include "leave/uLeaveRequestSchema.h"
#include "leave/uLeaveRights.h"
#include "payroll/repository/PayrollRatesDb.h"
#include "users/uUser.h"
#include "users/uUserRepository.h"

namespace {

// Runs the leave repositories over the real TPayrollRepository. Repo, Users and the leave schema
// all sit on the base fixture's Db, and TLeavePayrollAdapter carries the leave code's payroll
// calls to Repo. Each test gets Jan as an employee with a contract, and Stefan as his approver
// from 1 January 2025.
class LeaveOverPayroll : public PayrollRatesDb {
protected:
    void SetUp() override {
        PayrollRatesDb::SetUp();
        // The migrations are registered on the process-wide TDbMigrator::Global, so call_once
        // stops later tests from registering them again. The user module is added only when it is
        // not already there.
        static std::once_flag once;
        std::call_once(once, [] {
            TDbMigrator& global = TDbMigrator::Global();
            if (!global.HasModule("Uzytkownicy")) RegisterUserMigrations(global);
            RegisterLeaveRequestModule(global);
        });
        // The rate providers read Service through lambdas, so they use whatever the base fixture
        // holds in Service when a rate is asked for.
        Repo = std::make_unique<TPayrollRepository>(
            &Db, std::make_shared<TIndicatorPayrollRates>([this] { return Service.get(); }),
            std::make_shared<TIndicatorContractRates>([this] { return Service.get(); }));
        // Payroll work is stamped with the base fixture's Time, while the leave repositories use
        // Clock, which returns Now; the two clocks are set separately.
        Repo->SetClock([this] { return Time; });
        MigrateLeaveRequestSchema(&Db);
        Users = std::make_unique<TUserRepository>(&Db);
        // The adapter keeps a raw pointer to Repo and is shared by Approvers and Requests. For
        // that reason it is built after Repo, and TearDown releases it before Repo.
        Seam = std::make_shared<TLeavePayrollAdapter>(Repo.get());
        Approvers = std::make_unique<TLeaveApproverRepository>(Seam, Users.get(), Clock);
        // Requests takes its resolver from Approvers, so Approvers must exist first.
        Requests = std::make_unique<TLeaveRequestRepository>(Seam, Approvers->Resolver(), Clock);
        Requests->CreateSchema();

        JanPerson = Person();
        Contract = EmploymentContract(JanPerson, {D(2025, 1, 1), 0, true, "0", "30"});
        Jan = AddUser("jan", "Nowak Jan", {{std::string(LeaveOwnRequestsFunction), {upView, upAdd}}});
        Stefan = AddUser("szef", "Stefan Szef", {{std::string(LeaveApprovalFunction), {upView, upEdit}}});
        // Links JanPerson to Jan's user account in company 1.
        Exec(Format("INSERT INTO mervish_pracownik_uzytkownik (id_firma, id_umowa_wykonawca, id_uzytkownik) "
                    "VALUES (1, %d, %d)",
                    JanPerson, Jan));
        // Makes Stefan the approver for JanPerson from 1 January 2025, which is earlier than every
        // request date in these tests.
        Exec(Format("INSERT INTO mervish_akceptujacy (id_firma, id_umowa_wykonawca, id_uzytkownik_akceptujacy, "
                    "obowiazuje_od) VALUES (1, %d, %d, %s)",
                    JanPerson, Stefan, Sql(D(2025, 1, 1))));
    }
    // Releases everything in reverse build order: Requests and Approvers share Seam, Seam points
    // at Repo, and Repo uses Db. All of them must go before the base TearDown.
    void TearDown() override {
        Requests.reset();
        Approvers.reset();
        Seam.reset();
        Users.reset();
        Repo.reset();
        PayrollRatesDb::TearDown();
    }

    int32_t AddUser(const std::string& login, const std::string& name, const TFunctionPermissions& rights) {
        TUser user;
        user.Login = login;
        user.FullName = name;
        // A fixed salt of 16 bytes of 7 and the minimum iteration count give every run the same
        // hash.
        user.PasswordHash = HashPasswordWith("haslo", TBytes(16, 7), MinPasswordIterations);
        user.IsActive = true;
        user.Permissions = rights;
        Users->Save(user);
        // Save fills Id, which callers then use as the user key.
        return user.Id;
    }
    TUser User(int32_t id) {
        TUser user;
        // The found flag is ignored, so an unknown id yields a default TUser.
        Users->FindById(id, user);
        return user;
    }
    // Jan's July item on a list of the month; approved when asked.
    int32_t JulyItem(bool approved) {
        // The list is stored in state 2 when approved is true, otherwise in state 1. The refusal
        // test uses the approved form.
        Exec(Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                    "'LP/7/2025', 2025, 7, %s, %d)",
                    Sql(D(2025, 7, 31)), approved ? 2 : 1));
        const int32_t list = LastId();
        Exec(Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
                    "okres_od, okres_do, etat_licznik, etat_mianownik) VALUES (%d, %d, %d, %s, %s, 1, 1)",
                    list, Contract, JanPerson, Sql(D(2025, 7, 1)), Sql(D(2025, 7, 31))));
        const int32_t item = LastId();
        // One base-pay component: 5040 on an approved item and 0 on an open one. No leave-pay
        // component is seeded, so the one the first test finds can only come from the acceptance.
        Exec(Format("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, "
                    "pit, chorobowe, z_umowy, kolejnosc) VALUES (%d, 1, 'Wynagrodzenie zasadnicze', %s, 1, 1, 1, "
                    "1, 1, 0)",
                    item, std::string(approved ? "5040" : "0")));
        return item;
    }
    TLeaveRequest Submitted() {
        // A request for 14–15 July in company 1. Submit fills Id and Number, and the first test
        // expects WU/1/2025.
        TLeaveRequest request = TLeaveRequest::Make(1, JanPerson, akLeave, D(2025, 7, 14), D(2025, 7, 15));
        Requests->Submit(request, User(Jan));
        return request;
    }
    // Each row becomes its fields, each followed by "|", and then a newline; no rows give an empty
    // string. The refusal test compares these strings before and after to detect any change.
    std::string Rows(const std::string& sql) {
        std::string text;
        TUniQuery q(&Db);
        q.SetSQL(sql);
        for (q.Open(); !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i) text += q.Fields(i).AsString() + "|";
            text += "\n";
        }
        return text;
    }

    // Leave time starts at 9:00 on 30 June 2025, before the July requests. Clock captures this, so
    // a test can move Now.
    TDateTime Now = EncodeDateTime(2025, 6, 30, 9, 0, 0, 0);
    TClock Clock = [this] { return Now; };
    std::unique_ptr<TPayrollRepository> Repo;
    std::unique_ptr<TUserRepository> Users;
    std::shared_ptr<TLeavePayrollAdapter> Seam;
    std::unique_ptr<TLeaveApproverRepository> Approvers;
    std::unique_ptr<TLeaveRequestRepository> Requests;
    int32_t JanPerson = 0;
    int32_t Contract = 0;
    int32_t Jan = 0;
    int32_t Stefan = 0;
};

// On an open item the acceptance writes one absence with kind code 11, the request's dates and
// "Wniosek WU/1/2025" in uwagi. The item also gains a component whose name starts with
// "Wynagrodzenie za urlop".
TEST_F(LeaveOverPayroll, AnAcceptanceWritesTheAbsenceWithTheRequestNumberAndPaysItOnTheOpenItem) {
    const int32_t item = JulyItem(false);
    const TLeaveRequest request = Submitted();
    EXPECT_EQ(request.Number, "WU/1/2025");

    const TLeaveRequest decided = Requests->Decide(request.Id, true, "", User(Stefan), -1);
    EXPECT_EQ(decided.State, lrsAccepted);
    EXPECT_EQ(Rows("SELECT id, rodzaj, data_od, data_do, uwagi FROM nieobecnosc"),
              Format("%d|11|2025-07-14 00:00:00|2025-07-15 00:00:00|Wniosek WU/1/2025|\n", decided.AbsenceId));
    // Format turns %% into %, so the LIKE pattern matches on a prefix.
    EXPECT_NE(Rows(Format("SELECT nazwa FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = %d AND nazwa "
                          "LIKE 'Wynagrodzenie za urlop%%'",
                          item)),
              "");
}

TEST_F(LeaveOverPayroll, APayrollRefusalLeavesTheRequestWaitingAndWritesNothing) {
    JulyItem(true);
    const TLeaveRequest request = Submitted();
    // The snapshot is taken after Submit, so only Decide's effects are compared.
    const std::string before = Rows("SELECT * FROM nieobecnosc") + Rows("SELECT * FROM mervish_wniosek") +
                               Rows("SELECT * FROM mervish_wniosek_historia") +
                               Rows("SELECT * FROM lista_plac_skladnik");
    std::string refusal;
    try {
        Requests->Decide(request.Id, true, "", User(Stefan), -1);
    } catch (const ELeaveRequestError& e) {
        refusal = e.what();
    }
    // rfind at position 0 checks that the message starts with the prefix.
    EXPECT_EQ(refusal.rfind("Nie można zaakceptować wniosku WU/1/2025: ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("LP/7/2025"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("Wniosek nadal czeka na decyzję."), std::string::npos) << refusal;
    EXPECT_EQ(Rows("SELECT * FROM nieobecnosc") + Rows("SELECT * FROM mervish_wniosek") +
                  Rows("SELECT * FROM mervish_wniosek_historia") + Rows("SELECT * FROM lista_plac_skladnik"),
              before);
    // The failed decision must also leave no transaction open on Db.
    EXPECT_FALSE(Db.InTransaction());
}

}  // namespace
