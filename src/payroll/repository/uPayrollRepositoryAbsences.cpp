// The reading side of the absences of TPayrollRepository.
#include <tuple>

#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

const char* const AbsenceSelect =
    "SELECT n.id, n.id_firma, n.id_umowa_wykonawca, n.rodzaj, n.data_od, n.data_do, n.zaswiadczenie, "
    "n.podstawa, n.urlop_rodzaj, n.szpital_od, n.szpital_do, n.inne_tytuly, n.zasilek_inne_tytuly, "
    "n.wyrownanie_wniosek, n.uwagi, n.utworzyl, n.data_utworzenia, n.zmienil, n.data_modyfikacji, n.wersja, "
    "w.nazwisko, w.imie FROM nieobecnosc n JOIN umowa_wykonawca w ON w.id = n.id_umowa_wykonawca WHERE ";

}  // namespace

TAbsence TPayrollRepository::ReadAbsence(const TUniQuery& AQuery) {
    TAbsence a;
    a.Id = IntField(AQuery, "id");
    a.CompanyId = IntField(AQuery, "id_firma");
    a.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    a.Kind = AbsenceKindFromCode(IntField(AQuery, "rodzaj"));
    a.DateFrom = ReadDate(AQuery, "data_od");
    a.DateTo = ReadDate(AQuery, "data_do");
    a.Certificate = TextField(AQuery, "zaswiadczenie");
    a.ManualBase = MoneyField(AQuery, "podstawa");
    a.MaternityLeave = MaternityLeaveFromCode(IntField(AQuery, "urlop_rodzaj"));
    a.HospitalFrom = ReadDate(AQuery, "szpital_od");
    a.HospitalTo = ReadDate(AQuery, "szpital_do");
    a.OtherTitles = MaternityOtherTitlesFromCode(IntField(AQuery, "inne_tytuly"));
    a.OtherBenefit = MoneyField(AQuery, "zasilek_inne_tytuly");
    a.CompensationRequest = ReadDate(AQuery, "wyrownanie_wniosek");
    a.Notes = TextField(AQuery, "uwagi");
    ReadAuditColumns(AQuery, a);
    a.Version = IntField(AQuery, "wersja");
    a.PersonName = ReadPersonName(AQuery);
    return a;
}

std::vector<TAbsence> TPayrollRepository::QueryAbsences(
    std::string_view AWhere, const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    std::vector<TAbsence> result;
    const auto query = StoreQuery::Open(
        Connection(), std::string(AbsenceSelect) + std::string(AWhere) + " ORDER BY n.data_od, n.id", params);
    for (; !query->Eof(); query->Next()) result.push_back(ReadAbsence(*query));
    StoreQuery::OrderAsRead(result, [](const TAbsence& a) { return std::tuple(a.DateFrom, a.Id); });
    return result;
}

std::vector<TAbsence> TPayrollRepository::GetAbsences(int32_t ACompanyId, int32_t APersonId, TDate AFrom,
                                                      TDate ATo) {
    const TDate from = DateOf(AFrom);
    const TDate to = DateOf(ATo);
    // The window narrows the rows read to a superset of the answer: a day one earlier than the first,
    // so that a stored end written as a bare date of that day still passes the text comparison, and
    // before the day after the last, so that a start with a time of day passes. The test below decides.
    // One person's rows are found by the person's index: on SQLite the unary plus keeps the planner from
    // the company's index, which would walk the company's whole history before the window's end.
    std::string where = APersonId != 0 && !IsSqlServer() ? "+n.id_firma = :id_firma" : "n.id_firma = :id_firma";
    std::vector<TParam> params{Int("id_firma", ACompanyId)};
    if (APersonId != 0) {
        where += " AND n.id_umowa_wykonawca = :id_osoby";
        params.push_back(Int("id_osoby", APersonId));
    }
    if (from != 0) {
        where += " AND " + StoreQuery::DateOnOrAfterSql(IsSqlServer(), "n.data_do", "od");
        params.push_back(StoreQuery::Date("od", from - 1));
    }
    if (to != 0) {
        where += " AND n.data_od < :do";
        params.push_back(StoreQuery::Date("do", to + 1));
    }
    std::vector<TAbsence> result;
    const auto query =
        StoreQuery::Open(Connection(), std::string(AbsenceSelect) + where + " ORDER BY n.data_od, n.id", params);
    for (; !query->Eof(); query->Next()) {
        TAbsence a = ReadAbsence(*query);
        if (from != 0 && a.DateTo < from) continue;
        if (to != 0 && a.DateFrom > to) continue;
        result.push_back(std::move(a));
    }
    StoreQuery::OrderAsRead(result, [](const TAbsence& a) { return std::tuple(a.DateFrom, a.Id); });
    return result;
}

bool TPayrollRepository::FindAbsence(int32_t AId, TAbsence& AAbsence) {
    std::vector<TAbsence> found = QueryAbsences("n.id = :id", {{"id", AId}});
    AAbsence = found.empty() ? TAbsence() : std::move(found.front());
    return !found.empty();
}

std::vector<TEmploymentContract> TPayrollRepository::PersonContracts(int32_t APersonId) {
    return QueryContracts("u.id_umowa_wykonawca = :id", {{"id", APersonId}});
}
