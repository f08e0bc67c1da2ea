// The reading side of PPK settings and member entries of TPayrollRepository, and the rates of a person.
#include <algorithm>
#include <tuple>

#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// The text ends with "WHERE " so that QueryPpkMembers can append its own condition. The join
// supplies nazwisko and imie, which ReadPpkMember turns into the person name. It also drops
// entries whose person row is missing.
const char* const MemberSelect =
    "SELECT c.id, c.id_firma, c.id_umowa_wykonawca, c.data_od, c.data_rezygnacji, c.wplata_podstawowa, "
    "c.wplata_dodatkowa, c.pracodawca_indywidualna, c.pracodawca_dodatkowa, c.uwagi, c.utworzyl, "
    "c.data_utworzenia, c.zmienil, c.data_modyfikacji, c.wersja, w.nazwisko, w.imie FROM ppk_uczestnik c "
    "JOIN "
    "umowa_wykonawca w ON w.id = c.id_umowa_wykonawca WHERE ";

}  // namespace

// Maps one ppk_ustawienia row. plik_format and przychod_pracodawcy are stored as integer codes and
// converted to their enum values. The created and modified columns go through ReadAuditColumns.
// wersja is the value SavePpkSettings compares before an update.
TPpkSettings TPayrollRepository::ReadPpkSettings(const TUniQuery& AQuery) {
    TPpkSettings s;
    s.Id = IntField(AQuery, "id");
    s.CompanyId = IntField(AQuery, "id_firma");
    s.ValidFrom = ReadDate(AQuery, "obowiazuje_od");
    s.Institution = TextField(AQuery, "instytucja");
    s.Account = TextField(AQuery, "rachunek");
    s.ContractNumber = TextField(AQuery, "numer_umowy");
    s.FileFormat = PpkFileFormatFromCode(IntField(AQuery, "plik_format"));
    s.EmployerExtra = MoneyField(AQuery, "pracodawca_dodatkowa");
    s.IncomeMoment = PpkIncomeMomentFromCode(IntField(AQuery, "przychod_pracodawcy"));
    s.Notes = TextField(AQuery, "uwagi");
    ReadAuditColumns(AQuery, s);
    s.Version = IntField(AQuery, "wersja");
    return s;
}

// Maps a member row in the same way. pracodawca_indywidualna is true only for the stored value 1.
// The row must carry the joined name columns, so this works only on rows read with MemberSelect.
TPpkMember TPayrollRepository::ReadPpkMember(const TUniQuery& AQuery) {
    TPpkMember m;
    m.Id = IntField(AQuery, "id");
    m.CompanyId = IntField(AQuery, "id_firma");
    m.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    m.DateFrom = ReadDate(AQuery, "data_od");
    m.ResignDate = ReadDate(AQuery, "data_rezygnacji");
    m.EmployeeBasic = MoneyField(AQuery, "wplata_podstawowa");
    m.EmployeeExtra = MoneyField(AQuery, "wplata_dodatkowa");
    m.EmployerExtraOwn = IntField(AQuery, "pracodawca_indywidualna") == 1;
    m.EmployerExtra = MoneyField(AQuery, "pracodawca_dodatkowa");
    m.Notes = TextField(AQuery, "uwagi");
    ReadAuditColumns(AQuery, m);
    m.Version = IntField(AQuery, "wersja");
    m.PersonName = ReadPersonName(AQuery);
    return m;
}

// Returns the company's settings ordered by effective date, then id. OrderAsRead is given the same
// (ValidFrom, Id) key as the SQL ORDER BY. A company with no settings gives an empty list.
std::vector<TPpkSettings> TPayrollRepository::GetPpkSettings(int32_t ACompanyId) {
    std::vector<TPpkSettings> result;
    const auto query = StoreQuery::Open(
        Connection(),
        "SELECT id, id_firma, obowiazuje_od, instytucja, rachunek, numer_umowy, plik_format, "
        "pracodawca_dodatkowa, "
        "przychod_pracodawcy, uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja FROM "
        "ppk_ustawienia WHERE id_firma = :id_firma ORDER BY obowiazuje_od, id",
        {Int("id_firma", ACompanyId)});
    for (; !query->Eof(); query->Next()) result.push_back(ReadPpkSettings(*query));
    StoreQuery::OrderAsRead(result, [](const TPpkSettings& s) { return std::tuple(s.ValidFrom, s.Id); });
    return result;
}

// AWhere is pasted into the SQL as text, while its values are passed as integer parameters built
// by IntParams. Every caller here passes a fixed condition with named placeholders. Rows come back
// ordered by start date, then id.
std::vector<TPpkMember> TPayrollRepository::QueryPpkMembers(
    std::string_view AWhere, const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    std::vector<TPpkMember> result;
    const auto query = StoreQuery::Open(
        Connection(), std::string(MemberSelect) + std::string(AWhere) + " ORDER BY c.data_od, c.id", params);
    for (; !query->Eof(); query->Next()) result.push_back(ReadPpkMember(*query));
    StoreQuery::OrderAsRead(result, [](const TPpkMember& m) { return std::tuple(m.DateFrom, m.Id); });
    return result;
}

// A person id of 0 selects the whole company. The result is re-sorted by person name, using
// NameOrderLess in both directions so that entries of equal name order fall through. Within one
// person, entries are ordered by start date, then id. Example: one person's entries from 1 March
// and 1 January come out with January first.
std::vector<TPpkMember> TPayrollRepository::GetPpkMembers(int32_t ACompanyId, int32_t APersonId) {
    std::vector<TPpkMember> members =
        APersonId != 0 ? QueryPpkMembers("c.id_firma = :id_firma AND c.id_umowa_wykonawca = :id_osoby",
                                         {{"id_firma", ACompanyId}, {"id_osoby", APersonId}})
                       : QueryPpkMembers("c.id_firma = :id_firma", {{"id_firma", ACompanyId}});
    std::sort(members.begin(), members.end(), [](const TPpkMember& a, const TPpkMember& b) {
        if (NameOrderLess(a.PersonName, a.PersonId, b.PersonName, b.PersonId)) return true;
        if (NameOrderLess(b.PersonName, b.PersonId, a.PersonName, a.PersonId)) return false;
        if (a.DateFrom != b.DateFrom) return a.DateFrom < b.DateFrom;
        return a.Id < b.Id;
    });
    return members;
}

// An unknown person gives default rates. Otherwise the person's member entries and the company's
// settings go to TPpkCalc::RatesOn together with the person and the date.
TPpkRates TPayrollRepository::PpkRatesOn(int32_t APersonId, TDate ADate) {
    TContractPerson person;
    if (!Persons().FindPerson(APersonId, person)) return TPpkRates();
    return TPpkCalc::RatesOn(GetPpkMembers(person.CompanyId, APersonId), GetPpkSettings(person.CompanyId),
                             person, ADate);
}
