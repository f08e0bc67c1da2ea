// The leave-request repository's read operations against one plain SELECT of the same rows through
// TUniQuery, in the same run, on an SQLite file: one company, 100 employees under 10 supervisors, ten years
// of requests (8 per person and year, with their history rows), the payroll seam over the in-memory fake
// of the leave tests. Each pair is timed in paired rounds (ours and the plain SELECT back to back, in
// alternating order) and the median ratio is printed, so that load from other processes falls on both
// sides alike. Then the same work in a smaller and a larger company with years of history: a head's list
// with its balances per listed request, and filing and accepting one request, larger over smaller.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "leave/LeaveRequestRepositoryDb.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRequestNotifier.h"
#include "leave/uLeaveRequestRepository.h"
#include "leave/uLeaveRights.h"

namespace {

constexpr int Supervisors = 10, EmployeesPerSupervisor = 10, FirstYear = 2016, LastYear = 2025;
constexpr int RequestsPerYear = 8;

using LeaveTest::Right;

// As a server's file is kept: WAL with synchronous NORMAL, so that what is measured is our code rather than
// the file locks each statement of the rollback journal takes.
void UseWal(LeaveTest::TLeaveDb& ADb) {
    ADb.Exec("PRAGMA journal_mode = WAL");
    ADb.Exec("PRAGMA synchronous = NORMAL");
}
// The seeded pages moved from the log into the file, as a server's file stands between writes.
void Checkpoint(LeaveTest::TLeaveDb& ADb) {
    ADb.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

struct TLeaveBench {
    LeaveTest::TLeaveDb Db;
    TDateTime Now = EncodeDateTime(LastYear, 7, 1, 10, 0, 0, 0);
    TLeaveApproverRepository Approvers{Db.Payroll, &Db.Users, [this] { return Now; }};
    TLeaveRequestRepository Repository{Db.Payroll, Approvers.Resolver(), [this] { return Now; }};
    int32_t Company = Db.AddCompany("Firma");
    std::vector<int32_t> Persons, SupervisorIds;
    TUser Hr, Employee, Supervisor;
    TLeaveRequest Waiting;  // of the first employee, under the first supervisor

    TLeaveBench() {
        LeaveTest::RegisterGlobalLeaveModulesOnce();  // the repository migrates through the global registry
        UseWal(Db);
        Db.Connection.StartTransaction();
        for (int s = 0; s < Supervisors; ++s)
            SupervisorIds.push_back(Db.AddUser("szef" + std::to_string(s), "Szef " + std::to_string(s), true,
                                               false, {Right(LeaveApprovalFunction, {upView, upEdit})}));
        const int32_t hr =
            Db.AddUser("kadry", "Kadry", true, false, {Right(LeaveAllRequestsFunction, {upView, upEdit})});
        for (int p = 0; p < Supervisors * EmployeesPerSupervisor; ++p) {
            const int32_t person = Db.AddPerson(Company, "Pracownik" + std::to_string(p), "Jan");
            const int32_t user = Db.AddUser("p" + std::to_string(p), "", true, false,
                                            {Right(LeaveOwnRequestsFunction, {upView, upAdd})});
            Db.Link(Company, person, user);
            Db.Supervisor(Company, person, SupervisorIds[p / EmployeesPerSupervisor],
                          EncodeDate(FirstYear, 1, 1));
            Persons.push_back(person);
        }
        Db.Settings(Company, 0, 2);
        for (int year = FirstYear; year <= LastYear; ++year) SeedYear(year);
        Db.Connection.Commit();
        Checkpoint(Db);
        Db.Users.FindById(hr, Hr);
        Db.Users.FindById(SupervisorIds[0], Supervisor);
        Db.Users.FindById(
            static_cast<int32_t>(Db.Scalar("SELECT id_uzytkownik FROM mervish_pracownik_uzytkownik "
                                           "WHERE id_umowa_wykonawca = " +
                                           std::to_string(Persons[0]))),
            Employee);
        Waiting =
            Repository
                .PendingOverlapping(Persons[0], EncodeDate(LastYear, 1, 1), EncodeDate(LastYear, 12, 31))
                .front();
    }

    // Eight requests per person; in the last year those from July wait for the first supervisor's team
    // and for two people of each other team, the rest were decided (accepted ones as absences).
    void SeedYear(int year) {
        int sequence = 0;
        for (size_t p = 0; p < Persons.size(); ++p)
            for (int k = 0; k < RequestsPerYear; ++k) {
                const TDate from = EncodeDate(year, 1, 5) + k * 45 + static_cast<int>(p % 7);
                const TDate to = from + k % 5;
                const bool waitingTeam = p < EmployeesPerSupervisor || p % EmployeesPerSupervisor < 2;
                TLeaveRequestState state = k % 4 == 3 ? lrsRejected : k % 7 == 6 ? lrsWithdrawn : lrsAccepted;
                if (year == LastYear && k == 5 && waitingTeam) state = lrsSubmitted;  // in August
                int32_t absence = 0;
                if (state == lrsAccepted && year == LastYear) {
                    TAbsence a = TAbsence::Make(Company, Persons[p], akLeave, from, to);
                    Db.Payroll->SaveAbsence(a, "bench");
                    absence = a.Id;
                }
                const int32_t id = AddRequest(year, ++sequence, Persons[p], from, to, state, absence);
                AddHistory(id, lheSubmitted, from - 20);
                if (state != lrsSubmitted) AddHistory(id, lheAccepted, from - 10);
            }
    }
    int32_t AddRequest(int year, int sequence, int32_t person, TDate from, TDate to, TLeaveRequestState state,
                       int32_t absence) {
        return StoreQuery::InsertReturningId(
            &Db.Connection, false,
            "INSERT INTO mervish_wniosek (id_firma, numer, rok, numer_w_roku, id_umowa_wykonawca, "
            "rodzaj_nieobecnosci, data_od, data_do, stan, data_zlozenia, id_uzytkownik_zlozyl, "
            "id_uzytkownik_decyzja, id_nieobecnosc, wersja) VALUES (:f, :n, :r, :s, :p, :k, :od, :do, :st, "
            ":zl, :u, :d, :nb, 1)",
            {StoreQuery::Int("f", Company), StoreQuery::Text("n", FormatLeaveRequestNumber(sequence, year)),
             StoreQuery::Int("r", year), StoreQuery::Int("s", sequence), StoreQuery::Int("p", person),
             StoreQuery::Int("k", AbsenceKindCode(akLeave)), StoreQuery::Date("od", from),
             StoreQuery::Date("do", to), StoreQuery::Int("st", LeaveRequestStateCode(state)),
             StoreQuery::Date("zl", from - 20), StoreQuery::Int("u", SupervisorIds[0]),
             StoreQuery::IntOrNull("d", state == lrsSubmitted ? 0 : SupervisorIds[0]),
             StoreQuery::IntOrNull("nb", absence)});
    }
    void AddHistory(int32_t request, TLeaveHistoryEvent event, TDateTime date) {
        StoreQuery::Exec(
            &Db.Connection,
            "INSERT INTO mervish_wniosek_historia (id_mervish_wniosek, zdarzenie, id_uzytkownik, "
            "data, autor, opis) VALUES (:w, :z, :u, :d, 'Szef 0', 'Wniosek')",
            {StoreQuery::Int("w", request), StoreQuery::Int("z", LeaveHistoryEventCode(event)),
             StoreQuery::Int("u", SupervisorIds[0]), StoreQuery::Date("d", date)});
    }

    // The baseline: the same rows of the repository's own SELECT, read field by field.
    size_t Plain(const std::string& where, const std::vector<StoreQuery::TParam>& params) {
        auto query = StoreQuery::Open(
            &Db.Connection, std::string(TLeaveRequestRepository::RequestSelectSql()) + where, params);
        size_t read = 0;
        for (; !query->Eof(); query->Next())
            for (int i = 0; i < query->FieldCount(); ++i) read += query->Fields(i).AsString().size();
        return read;
    }
    TLeaveRequestFilter July() const {
        TLeaveRequestFilter filter;
        filter.CompanyId = Company;
        filter.DateFrom = EncodeDate(LastYear, 7, 1);
        filter.DateTo = EncodeDate(LastYear, 7, 31);
        return filter;
    }
};

TLeaveBench& Bench() {
    static TLeaveBench bench;
    return bench;
}

struct TPair {
    const char* Name;
    double Goal;  // 0: reported only
    std::function<size_t()> Ours;
    std::function<size_t()> Plain;
};

std::vector<TPair> Pairs() {
    TLeaveBench& b = Bench();
    const auto submitted = [&](const std::string& where) {
        return [&b, where] {
            return b.Plain(where, {StoreQuery::Int("f", b.Company), StoreQuery::Int("p", b.Persons[0]),
                                   StoreQuery::Int("st", LeaveRequestStateCode(lrsSubmitted))});
        };
    };
    const TLeaveRequestFilter july = b.July();
    return {
        {"Mine", 2, [&b] { return b.Repository.Mine(b.Company, b.Employee).size(); },
         submitted("w.id_firma = :f AND w.id_umowa_wykonawca = :p ORDER BY w.data_od DESC, w.id DESC")},
        {"List", 3, [&b, july] { return b.Repository.List(july, b.Hr).size(); },
         [&b, july] {
             return b.Plain(
                 "w.id_firma = :f AND w.data_do >= :od AND w.data_od <= :do ORDER BY w.data_od DESC, "
                 "w.id DESC",
                 {StoreQuery::Int("f", b.Company), StoreQuery::Date("od", july.DateFrom),
                  StoreQuery::Date("do", july.DateTo)});
         }},
        {"Balance", 3,
         [&b] { return size_t(b.Repository.Balance(b.Persons[0], LastYear, b.Hr).PendingCount); },
         submitted("w.id_umowa_wykonawca = :p AND w.stan = :st AND w.rodzaj_wniosku = 1 ORDER BY w.data_od")},
        {"PreviewBalance", 0,
         [&b] { return size_t(b.Repository.PreviewBalance(b.Waiting, b.Hr).PendingCount); },
         submitted("w.id_umowa_wykonawca = :p AND w.stan = :st AND w.rodzaj_wniosku = 1 ORDER BY w.data_od")},
        {"ToDecide", 5, [&b] { return b.Repository.ToDecide(b.Company, b.Supervisor).size(); },
         submitted("w.id_firma = :f AND w.stan = :st ORDER BY w.data_od")},
        {"TeamOverlaps", 3, [&b] { return b.Repository.TeamOverlaps(b.Waiting, b.Supervisor).size(); },
         submitted("w.id_firma = :f AND w.stan = :st AND w.rodzaj_wniosku = 1 ORDER BY w.data_od")},
    };
}

// A company held as the HR program holds it after years of use: each person's leaves one after another
// (those in the past decided, accepted ones with their absence), the waiting ones ahead, ten persons to a
// head, an HR user who is also the default approver. The same work in a smaller and a larger company
// must cost about the same per listed request, and filing and accepting one request about the same.
struct TScaleCompany {
    LeaveTest::TLeaveDb Db;
    TDateTime Now = EncodeDateTime(2025, 7, 1, 10, 0, 0, 0);
    TLeaveApproverRepository Approvers{Db.Payroll, &Db.Users, [this] { return Now; }};
    TLeaveRequestRepository Repository{Db.Payroll, Approvers.Resolver(), [this] { return Now; }};
    int32_t Company = Db.AddCompany("Firma");
    std::vector<int32_t> Persons, Heads, HeadPersons;
    TUser Hr, Head, Filer;
    int Sequence = 0;

    TScaleCompany(int APersons, int ALeaves, int AWaiting) {
        LeaveTest::RegisterGlobalLeaveModulesOnce();
        UseWal(Db);
        Repository.SetNotifier(std::make_shared<TLeaveRequestNotifier>(&Repository, &Db.Users, nullptr));
        Db.Connection.StartTransaction();
        const int32_t hr = Db.AddUser("kadry", "Kadry", true, false,
                                      {Right(LeaveAllRequestsFunction, {upView, upEdit})});
        for (int h = 0; h < APersons / 10; ++h) {
            HeadPersons.push_back(Db.AddPerson(Company, "Szef" + std::to_string(h), "Jan"));
            Heads.push_back(Db.AddUser("szef" + std::to_string(h), "Szef " + std::to_string(h), true, false,
                                       {Right(LeaveApprovalFunction, {upView, upEdit})}));
            Db.Link(Company, HeadPersons.back(), Heads.back());
        }
        for (int p = 0; p < APersons; ++p) {
            const int32_t person = Db.AddPerson(Company, "Pracownik" + std::to_string(p), "Jan");
            const int32_t user = Db.AddUser("p" + std::to_string(p), "", true, false,
                                            {Right(LeaveOwnRequestsFunction, {upView, upAdd})});
            Db.Link(Company, person, user);
            Db.Supervisor(Company, person, Heads[static_cast<size_t>(p / 10)], EncodeDate(2000, 1, 1));
            Persons.push_back(person);
            TLeaveYear year;
            year.Year = 2026;
            year.EntitlementHours = Money(2000);
            Db.Payroll->LeaveYears[{person, 2026}] = year;
        }
        Db.Settings(Company, hr, 2);
        for (int p = 0; p < APersons; ++p) {
            const int leaves = ALeaves / APersons + (p < ALeaves % APersons ? 1 : 0);
            const int waiting = AWaiting / APersons + (p < AWaiting % APersons ? 1 : 0);
            SeedPerson(Persons[static_cast<size_t>(p)], leaves - waiting, waiting);
        }
        Db.Connection.Commit();
        Checkpoint(Db);
        Db.Users.FindById(hr, Hr);
        Db.Users.FindById(Heads[0], Head);
        Db.Users.FindById(static_cast<int32_t>(Db.Scalar("SELECT id_uzytkownik FROM mervish_pracownik_uzytkownik "
                                                         "WHERE id_umowa_wykonawca = " +
                                                         std::to_string(Persons[0]))),
                          Filer);
    }

    // The past leaves every 30 days up to the end of June, the waiting ones every 5 days from July.
    void SeedPerson(int32_t APerson, int APast, int AWaiting) {
        const TDate lastPast = EncodeDate(2025, 6, 20) - static_cast<int>(APerson % 7);
        for (int k = 0; k < APast; ++k) {
            const TDate from = lastPast - 30 * (APast - 1 - k);
            const TDate to = from + k % 3;
            const TLeaveRequestState state = k % 5 == 4 ? lrsRejected : lrsAccepted;
            int32_t absence = 0;
            if (state == lrsAccepted) {
                TAbsence a = TAbsence::Make(Company, APerson, akLeave, from, to);
                Db.Payroll->SaveAbsence(a, "kadry");
                absence = a.Id;
            }
            Add(APerson, from, to, state, absence);
        }
        for (int k = 0; k < AWaiting; ++k) {
            const TDate from = EncodeDate(2025, 7, 2) + 5 * k + static_cast<int>(APerson % 3);
            Add(APerson, from, from + k % 2, lrsSubmitted, 0);
        }
    }
    void Add(int32_t APerson, TDate AFrom, TDate ATo, TLeaveRequestState AState, int32_t AAbsence) {
        const int year = YearOf(AFrom);
        const int32_t id = StoreQuery::InsertReturningId(
            &Db.Connection, false,
            "INSERT INTO mervish_wniosek (id_firma, numer, rok, numer_w_roku, id_umowa_wykonawca, "
            "rodzaj_nieobecnosci, data_od, data_do, stan, data_zlozenia, id_uzytkownik_decyzja, id_nieobecnosc, "
            "wersja) VALUES (:f, :n, :r, :s, :p, 11, :od, :do, :st, :zl, :d, :nb, 1)",
            {StoreQuery::Int("f", Company), StoreQuery::Text("n", FormatLeaveRequestNumber(++Sequence, year)),
             StoreQuery::Int("r", year), StoreQuery::Int("s", Sequence), StoreQuery::Int("p", APerson),
             StoreQuery::Date("od", AFrom), StoreQuery::Date("do", ATo),
             StoreQuery::Int("st", LeaveRequestStateCode(AState)), StoreQuery::Date("zl", AFrom - 20),
             StoreQuery::IntOrNull("d", AState == lrsSubmitted ? 0 : Heads[0]), StoreQuery::IntOrNull("nb", AAbsence)});
        StoreQuery::Exec(&Db.Connection,
                         "INSERT INTO mervish_wniosek_historia (id_mervish_wniosek, zdarzenie, data, autor, opis) "
                         "VALUES (:w, 1, :d, 'Jan', 'Wniosek')",
                         {StoreQuery::Int("w", id), StoreQuery::Date("d", AFrom - 20)});
    }

    // The head's screen: his list with each request's balance, over one snapshot of the day.
    size_t HeadsList() {
        const std::shared_ptr<void> call = Repository.Resolver().BeginCall();
        const TLeaveRequestsToDecide list = Repository.ToDecide(Company, Head);
        return list.size() + Repository.PreviewBalances(LeaveRequestsOfToDecide(list), Head).size();
    }
    // The employee files a one-day leave and his head accepts it, rolled back afterwards.
    size_t FileAndAccept() {
        Db.Connection.StartTransaction();
        TLeaveRequest request = TLeaveRequest::Make(Company, Persons[0], akLeave, EncodeDate(2026, 3, 3),
                                                    EncodeDate(2026, 3, 3));
        Repository.Submit(request, Filer);
        const TLeaveRequest accepted = Repository.Decide(request.Id, true, "", Head, request.Version);
        Db.Connection.Rollback();
        return static_cast<size_t>(accepted.AbsenceId);
    }
};

// The larger company's cost per unit over the smaller's, as the median of paired rounds.
double ScaleRatio(TScaleCompany& ASmall, TScaleCompany& ALarge, const std::function<size_t(TScaleCompany&)>& AWork,
                  bool APerListed) {
    const size_t smallUnits = APerListed ? ASmall.Repository.ToDecide(ASmall.Company, ASmall.Head).size() : 1;
    const size_t largeUnits = APerListed ? ALarge.Repository.ToDecide(ALarge.Company, ALarge.Head).size() : 1;
    const auto batchNs = [&](TScaleCompany& ACompany, int ABatch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ABatch; ++i) benchmark::DoNotOptimize(AWork(ACompany));
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    const double once = std::max(1.0, batchNs(ALarge, 1));
    const int largeBatch = std::max(1, static_cast<int>(20e6 / once));
    const int smallBatch = std::max(1, static_cast<int>(20e6 / std::max(1.0, batchNs(ASmall, 1))));
    std::vector<double> ratios;
    for (int round = 0; round < 21; ++round) {
        const bool smallFirst = round % 2 == 0;
        double smallNs = 0, largeNs = 0;
        if (smallFirst) smallNs = batchNs(ASmall, smallBatch);
        largeNs = batchNs(ALarge, largeBatch);
        if (!smallFirst) smallNs = batchNs(ASmall, smallBatch);
        ratios.push_back((largeNs / largeBatch / static_cast<double>(largeUnits)) /
                         (smallNs / smallBatch / static_cast<double>(smallUnits)));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void PrintScaleRatios() {
    TScaleCompany small(50, 1000, 194), large(100, 11000, 2115);
    std::printf("head's list: %zu of 194 waiting (smaller), %zu of 2115 (larger)\n",
                small.Repository.ToDecide(small.Company, small.Head).size(),
                large.Repository.ToDecide(large.Company, large.Head).size());
    std::printf("%-15s larger / smaller per listed request = %.2f (goal: at most 1.5)\n", "HeadsList",
                ScaleRatio(small, large, [](TScaleCompany& c) { return c.HeadsList(); }, true));
    std::printf("%-15s larger / smaller = %.2f (goal: at most 1.5)\n", "FileAndAccept",
                ScaleRatio(small, large, [](TScaleCompany& c) { return c.FileAndAccept(); }, false));
}

void Run(benchmark::State& state, const std::function<size_t()>& call) {
    for (auto _ : state) benchmark::DoNotOptimize(call());
}

constexpr int Rounds = 21;

double BatchNs(const std::function<size_t()>& call, int batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(call());
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void PrintRatios() {
    for (const TPair& pair : Pairs()) {
        // About 20 ms of ours per batch.
        const double once = std::max(1.0, BatchNs(pair.Ours, 1));
        const int batch = std::max(1, static_cast<int>(20e6 / once));
        std::vector<double> ratios;
        for (int round = 0; round < Rounds; ++round) {
            const bool oursFirst = round % 2 == 0;
            const double first = BatchNs(oursFirst ? pair.Ours : pair.Plain, batch);
            const double second = BatchNs(oursFirst ? pair.Plain : pair.Ours, batch);
            ratios.push_back(oursFirst ? first / second : second / first);
        }
        std::sort(ratios.begin(), ratios.end());
        if (pair.Goal > 0)
            std::printf("%-15s ours / plain SELECT = %.2f (goal: at most %.0f)\n", pair.Name,
                        ratios[ratios.size() / 2], pair.Goal);
        else
            std::printf("%-15s ours / plain SELECT = %.2f (reported)\n", pair.Name,
                        ratios[ratios.size() / 2]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const TPair& pair : Pairs()) {
        benchmark::RegisterBenchmark(pair.Name, [call = pair.Ours](benchmark::State& s) { Run(s, call); });
        benchmark::RegisterBenchmark((std::string(pair.Name) + "PlainSelect").c_str(),
                                     [call = pair.Plain](benchmark::State& s) { Run(s, call); });
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    PrintScaleRatios();
    benchmark::Shutdown();
    return 0;
}
