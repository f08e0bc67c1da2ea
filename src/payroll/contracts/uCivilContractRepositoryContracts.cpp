// The civil-law contracts of TCivilContractRepository: reads, number proposals, saving with its guards and
// the recalculation of the contract's working bills, deletion and the registration dates.
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/contracts/uCivilContractRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::DateField;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// Callers append their condition after "WHERE ". The inner join drops a contract whose person row
// is missing.
const char* const ContractSelect =
    "SELECT u.id, u.id_firma, u.id_umowa_wykonawca, u.rodzaj, u.numer, u.data_zawarcia, u.data_rozpoczecia, "
    "u.data_zakonczenia, u.przedmiot, u.sposob_wynagrodzenia, u.kwota, u.stawka_godzinowa, u.prawa_autorskie, "
    "u.w_siedzibie, u.stan, u.zus_zgloszenie, u.zus_wyrejestrowanie, u.rud_zgloszenie, u.uwagi, u.utworzyl, "
    "u.data_utworzenia, u.zmienil, u.data_modyfikacji, u.wersja, u.kod_zawodu, u.ochrona_egzekucja, "
    "w.nazwisko, w.imie FROM umowa u JOIN umowa_wykonawca w ON w.id = u.id_umowa_wykonawca WHERE ";

// Unlike the bill update there is no status condition, only the version check, and the person and
// the kind can change too. SaveContract refuses those two changes for a contract that has bills.
const char* const ContractUpdate =
    "UPDATE umowa SET id_umowa_wykonawca = :id_umowa_wykonawca, rodzaj = :rodzaj, numer = :numer, "
    "data_zawarcia = :data_zawarcia, data_rozpoczecia = :data_rozpoczecia, data_zakonczenia = "
    ":data_zakonczenia, przedmiot = :przedmiot, sposob_wynagrodzenia = :sposob_wynagrodzenia, kwota = :kwota, "
    "stawka_godzinowa = :stawka_godzinowa, prawa_autorskie = :prawa_autorskie, w_siedzibie = :w_siedzibie, "
    "kod_zawodu = :kod_zawodu, ochrona_egzekucja = :ochrona_egzekucja, stan = :stan, zus_zgloszenie = "
    ":zus_zgloszenie, zus_wyrejestrowanie = :zus_wyrejestrowanie, rud_zgloszenie = :rud_zgloszenie, uwagi = "
    ":uwagi, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND "
    "wersja = :wersja";

// The column list and the values are kept apart so that SQL Server's OUTPUT clause can go between
// them.
const char* const ContractInsertColumns =
    "INSERT INTO umowa (id_firma, id_umowa_wykonawca, rodzaj, numer, data_zawarcia, data_rozpoczecia, "
    "data_zakonczenia, przedmiot, sposob_wynagrodzenia, kwota, stawka_godzinowa, prawa_autorskie, "
    "w_siedzibie, kod_zawodu, ochrona_egzekucja, stan, zus_zgloszenie, zus_wyrejestrowanie, rud_zgloszenie, "
    "uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)";

// A new contract starts at version 0.
const char* const ContractInsertValues =
    " VALUES (:id_firma, :id_umowa_wykonawca, :rodzaj, :numer, :data_zawarcia, :data_rozpoczecia, "
    ":data_zakonczenia, :przedmiot, :sposob_wynagrodzenia, :kwota, :stawka_godzinowa, :prawa_autorskie, "
    ":w_siedzibie, :kod_zawodu, :ochrona_egzekucja, :stan, :zus_zgloszenie, :zus_wyrejestrowanie, "
    ":rud_zgloszenie, :uwagi, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)";

// Each of the two flags is true only when the stored value is exactly 1; any other value reads as
// false.
TCivilContract ReadCivilContract(const TUniQuery& Q) {
    TCivilContract c;
    c.Id = IntField(Q, "id");
    c.CompanyId = IntField(Q, "id_firma");
    c.PersonId = IntField(Q, "id_umowa_wykonawca");
    c.Kind = ContractKindFromCode(IntField(Q, "rodzaj"));
    c.Number = TextField(Q, "numer");
    c.ConclusionDate = CivilContract::DayField(Q, "data_zawarcia");
    c.StartDate = CivilContract::DayField(Q, "data_rozpoczecia");
    c.EndDate = CivilContract::DayField(Q, "data_zakonczenia");
    c.Subject = TextField(Q, "przedmiot");
    c.PayKind = ContractPayKindFromCode(IntField(Q, "sposob_wynagrodzenia"));
    c.Amount = MoneyField(Q, "kwota");
    c.HourlyRate = MoneyField(Q, "stawka_godzinowa");
    c.CopyrightPercent = IntField(Q, "prawa_autorskie");
    c.AtPayerPremises = IntField(Q, "w_siedzibie") == 1;
    c.Status = ContractStatusFromCode(IntField(Q, "stan"));
    c.ZusRegisteredOn = CivilContract::DayField(Q, "zus_zgloszenie");
    c.ZusDeregisteredOn = CivilContract::DayField(Q, "zus_wyrejestrowanie");
    c.RudSentOn = CivilContract::DayField(Q, "rud_zgloszenie");
    c.Notes = TextField(Q, "uwagi");
    c.CreatedBy = TextField(Q, "utworzyl");
    c.CreatedAt = DateField(Q, "data_utworzenia");
    c.ModifiedBy = TextField(Q, "zmienil");
    c.ModifiedAt = DateField(Q, "data_modyfikacji");
    c.Version = IntField(Q, "wersja");
    c.OccupationCode = TextField(Q, "kod_zawodu");
    c.EnforcementProtected = IntField(Q, "ochrona_egzekucja") == 1;
    c.PersonName = Trim(TextField(Q, "nazwisko") + " " + TextField(Q, "imie"));
    return c;
}

// The columns an insert and an update both write.
std::vector<TParam> ContractParams(const TCivilContract& C, const std::string& AUser, TDateTime AStamp) {
    // Shared by insert and update. The status is written from the caller's contract, so saving can
    // change it.
    return {Int("id_umowa_wykonawca", C.PersonId),
            Int("rodzaj", ContractKindCode(C.Kind)),
            TextOrNull("numer", C.Number),
            Date("data_zawarcia", C.ConclusionDate),
            Date("data_rozpoczecia", C.StartDate),
            Date("data_zakonczenia", C.EndDate),
            TextOrNull("przedmiot", C.Subject),
            Int("sposob_wynagrodzenia", ContractPayKindCode(C.PayKind)),
            Currency("kwota", C.Amount),
            Currency("stawka_godzinowa", C.HourlyRate),
            Int("prawa_autorskie", C.CopyrightPercent),
            Flag("w_siedzibie", C.AtPayerPremises),
            TextOrNull("kod_zawodu", C.OccupationCode),
            Flag("ochrona_egzekucja", C.EnforcementProtected),
            Int("stan", ContractStatusCode(C.Status)),
            Date("zus_zgloszenie", C.ZusRegisteredOn),
            Date("zus_wyrejestrowanie", C.ZusDeregisteredOn),
            Date("rud_zgloszenie", C.RudSentOn),
            TextOrNull("uwagi", C.Notes),
            TextOrNull("zmienil", AUser),
            Date("data_modyfikacji", AStamp)};
}

}  // namespace

// Rows come newest conclusion date first, ties by higher id, and OrderAsRead receives the same
// key.
TCivilContracts TCivilContractRepository::QueryCivilContracts(std::string_view AWhere,
                                                              const std::vector<TParam>& AParams) {
    TCivilContracts contracts;
    const auto query = StoreQuery::Open(
        Connection(), std::string(ContractSelect) + std::string(AWhere) + " ORDER BY u.data_zawarcia DESC, u.id DESC",
        AParams);
    for (; !query->Eof(); query->Next()) contracts.push_back(ReadCivilContract(*query));
    StoreQuery::OrderAsRead(contracts,
                            [](const TCivilContract& c) { return std::tuple(-c.ConclusionDate, -c.Id); });
    return contracts;
}

// The person filter goes into the SQL, and the year is checked in memory on the conclusion date.
// With AYear 0 every contract is returned. Otherwise a contract without a conclusion date (0) is
// dropped.
TCivilContracts TCivilContractRepository::GetContracts(int32_t ACompanyId, int32_t APersonId, int32_t AYear) {
    TCivilContracts all =
        APersonId != 0
            ? QueryCivilContracts("u.id_firma = :id_firma AND u.id_umowa_wykonawca = :id_osoby",
                                  {Int("id_firma", ACompanyId), Int("id_osoby", APersonId)})
            : QueryCivilContracts("u.id_firma = :id_firma", {Int("id_firma", ACompanyId)});
    if (AYear == 0) return all;
    TCivilContracts result;
    for (TCivilContract& c : all)
        if (c.ConclusionDate != 0 && YearOf(c.ConclusionDate) == AYear) result.push_back(std::move(c));
    return result;
}

bool TCivilContractRepository::FindContract(int32_t AId, TCivilContract& AContract) {
    TCivilContracts found = QueryCivilContracts("u.id = :id", {Int("id", AId)});
    if (found.empty()) {
        AContract = TCivilContract();
        return false;
    }
    AContract = std::move(found.front());
    return true;
}

// Scans every number the query returns and keeps only those that start with APrefix, end in
// "/year" and are long enough for the two not to overlap. The part between them is parsed, and
// text that is not a number counts as 0. With prefix R/ and year 2024, R/7/2024, R/x/2024 and
// R/3/2023 give 7, 0 and skipped, so R/8/2024 is proposed. With no match the result is R/1/2024.
// The int64 add keeps the largest int from overflowing.
std::string CivilContract::NextDocumentNumber(TUniConnection* AConnection, std::string_view ASql,
                                              const std::vector<TParam>& AParams, std::string_view APrefix,
                                              int32_t AYear) {
    const std::string suffix = "/" + IntToStr(AYear);
    int largest = 0;
    const auto query = StoreQuery::Open(AConnection, ASql, AParams);
    for (; !query->Eof(); query->Next()) {
        const std::string number = TextField(*query, "numer");
        if (number.size() < APrefix.size() + suffix.size() || number.compare(0, APrefix.size(), APrefix) != 0 ||
            number.compare(number.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const int n = StrToIntDef(
            std::string_view(number).substr(APrefix.size(), number.size() - APrefix.size() - suffix.size()), 0);
        if (n > largest) largest = n;
    }
    return std::string(APrefix) + IntToStr(int64_t(largest) + 1) + suffix;
}

// Runs the shared number scan on this repository's connection.
std::string TCivilContractRepository::NextNumber(std::string_view ASql, const std::vector<TParam>& AParams,
                                                 std::string_view APrefix, int32_t AYear) {
    return CivilContract::NextDocumentNumber(Connection(), ASql, AParams, APrefix, AYear);
}

// Numbering runs per company and per kind, with the kind's own prefix followed by "/".
std::string TCivilContractRepository::NextContractNumber(int32_t ACompanyId, TContractKind AKind, int32_t AYear) {
    return NextNumber("SELECT numer FROM umowa WHERE id_firma = :id_firma AND rodzaj = :rodzaj",
                      {Int("id_firma", ACompanyId), Int("rodzaj", ContractKindCode(AKind))},
                      ContractNumberPrefix(AKind) + "/", AYear);
}

// Works on a normalised copy, so AContract changes only after a successful save and reread.
void TCivilContractRepository::SaveContract(TCivilContract& AContract, std::string_view AUser) {
    TCivilContract C = AContract.Normalized();
    // Checked as the columns keep them: a pay that rounds to 0.00 would be stored as none.
    C.Amount = RoundMoneyToGrosz(C.Amount);
    C.HourlyRate = RoundMoneyToGrosz(C.HourlyRate);
    CompanyOf(C.CompanyId);
    const TContractValidationResult validation = ValidateCivilContract(C);
    if (!validation.Valid) throw ECivilContractError(validation.Message);
    TContractPerson person;
    // The person must exist and belong to the contract's company.
    if (!FindPerson(C.PersonId, person) || person.CompanyId != C.CompanyId)
        throw ECivilContractError("Wykonawca umowy nie należy do firmy.");
    bool hasBills = false;
    if (C.Id != 0) {
        TCivilContract stored;
        // A contract of another company is not the caller's to change: its bills would follow a person of
        // this company.
        if (!FindContract(C.Id, stored) || stored.CompanyId != C.CompanyId)
            throw ECivilContractError("Nie znaleziono umowy - mogła zostać usunięta.");
        if (stored.Version != C.Version)
            throw ECivilContractConflictError(
                Format("Umowę %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz ją ponownie.",
                       stored.Number, stored.ModifiedBy));
        // Whether bills exist is decided once, before the write. While they do, the kind and the
        // person are frozen.
        hasBills = !QueryBills("r.id_umowa = :id", {Int("id", C.Id)}).empty();
        if (hasBills && (stored.Kind != C.Kind || stored.PersonId != C.PersonId))
            throw ECivilContractError("Umowa ma rachunki - rodzaju umowy i wykonawcy nie można zmienić.");
    }
    // Numbers must be unique within the company across all kinds. A new contract (Id 0) is
    // compared with every row.
    if (StoreQuery::Scalar(Connection(),
                           "SELECT COUNT(*) FROM umowa WHERE id_firma = :id_firma AND numer = :numer AND id <> :id",
                           {Int("id_firma", C.CompanyId), TextOrNull("numer", C.Number), Int("id", C.Id)}) > 0)
        throw ECivilContractError(Format("Umowa o numerze %s już jest - zmień numer.", C.Number));
    const std::string user = Trim(AUser);
    const TDateTime stamp = Clock()();
    RunInTransaction([&] {
        std::vector<TParam> params = ContractParams(C, user, stamp);
        if (C.Id != 0) {
            params.push_back(Int("id", C.Id));
            params.push_back(Int("wersja", C.Version));
            if (StoreQuery::Exec(Connection(), ContractUpdate, params) == 0)
                throw ECivilContractConflictError(Format(
                    "Umowę %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz ją ponownie.",
                    C.Number));
        } else {
            params.push_back(Int("id_firma", C.CompanyId));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(Date("data_utworzenia", stamp));
            C.Id = LastInsertId(std::string(ContractInsertColumns) + (IsSqlServer() ? " OUTPUT INSERTED.id" : "") +
                                    ContractInsertValues,
                                params);
        }
        // Without bills there is nothing to recalculate. Otherwise each draft bill of the contract
        // (status code 1) triggers a recalculation from its own payment month, one call per bill.
        // The person cannot have changed, so each call concerns this contract's person.
        if (!hasBills) return;
        for (const TContractBill& bill :
             QueryBills("r.id_umowa = :id AND r.stan = 1", {Int("id", C.Id)}))
            RecalculateDraftBillsFrom(bill.PersonId, YearOf(bill.PaymentDate), MonthOf(bill.PaymentDate), 0);
    });
    // Rereading returns the stored row, including the new id and version.
    TCivilContract stored;
    if (!FindContract(C.Id, stored)) throw ECivilContractError("Nie odczytano zapisanej umowy.");
    AContract = std::move(stored);
}

// A missing contract is ignored. Any bill, draft or approved, blocks deletion. A contract without
// bills is removed by a single statement.
void TCivilContractRepository::DeleteContract(int32_t AId) {
    TCivilContract contract;
    if (!FindContract(AId, contract)) return;
    if (!QueryBills("r.id_umowa = :id", {Int("id", AId)}).empty())
        throw ECivilContractError(
            Format("Umowa %s ma rachunki - najpierw usuń rachunki albo anuluj umowę.", contract.Number));
    StoreQuery::Exec(Connection(), "DELETE FROM umowa WHERE id = :id", {Int("id", AId)});
}

// Has no version check, but it bumps wersja, so an editor holding the older version gets a
// conflict on its next save. The dates are stripped of their time of day, and a missing contract
// throws.
void TCivilContractRepository::SetRegistrationDates(int32_t AContractId, TDate AZusRegistered,
                                                    TDate AZusDeregistered, TDate ARudSent, std::string_view AUser) {
    TCivilContract contract;
    if (!FindContract(AContractId, contract)) throw ECivilContractError("Nie znaleziono umowy.");
    StoreQuery::Exec(Connection(),
                     "UPDATE umowa SET zus_zgloszenie = :zus_zgloszenie, zus_wyrejestrowanie = :zus_wyrejestrowanie, "
                     "rud_zgloszenie = :rud_zgloszenie, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                     "wersja = wersja + 1 WHERE id = :id",
                     {Date("zus_zgloszenie", DateOf(AZusRegistered)),
                      Date("zus_wyrejestrowanie", DateOf(AZusDeregistered)), Date("rud_zgloszenie", DateOf(ARudSent)),
                      TextOrNull("zmienil", Trim(AUser)), Date("data_modyfikacji", Clock()()), Int("id", AContractId)});
}
