// Year openings as stored: the readers of a company's or a person's openings and of one by its id.
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// The column list every reader here starts from; ReadPayrollOpening reads these columns by name,
// so a column added here must also be read there. Callers append either a JOIN with a WHERE on the
// company, or a WHERE on d.id.
const char* const OpeningSelect =
    "SELECT d.id, d.id_firma, d.id_umowa_wykonawca, d.rok, d.dzien_przejscia, d.przychod, d.koszty, "
    "d.przychod_autorskie, d.koszty_autorskie, d.podstawa_opodatkowania, d.zaliczka, d.skladki_odliczone, "
    "d.skladka_zdrowotna, d.przychod_zwolniony, d.ulga, d.skladki_od_zwolnionego, d.podstawa_emerytalna, "
    "d.nadgodziny, d.dni_chorobowe, d.niezdolnosc_od, d.dni_okresu_zasilkowego, d.zasilek_zus, d.uwagi, "
    "d.zmienil, d.data_modyfikacji FROM pracownik_dane_poczatkowe d";

}  // namespace

// Builds one opening from the current row of Q. ulga is stored as a code and turned into a relief
// value by BillReliefFromCode. zasilek_zus is true only when the stored number is exactly 1; 0 or
// any other number reads as false. The modification stamp is read with StoreQuery::DateField,
// while the other dates go through ReadDate.
TPayrollOpening TPayrollRepository::ReadPayrollOpening(const TUniQuery& Q) {
    TPayrollOpening o;
    o.Id = IntField(Q, "id");
    o.CompanyId = IntField(Q, "id_firma");
    o.PersonId = IntField(Q, "id_umowa_wykonawca");
    o.Year = IntField(Q, "rok");
    o.TransitionDate = ReadDate(Q, "dzien_przejscia");
    o.Revenue = MoneyField(Q, "przychod");
    o.Costs = MoneyField(Q, "koszty");
    o.CopyrightRevenue = MoneyField(Q, "przychod_autorskie");
    o.CopyrightCosts = MoneyField(Q, "koszty_autorskie");
    o.TaxBase = MoneyField(Q, "podstawa_opodatkowania");
    o.Advance = MoneyField(Q, "zaliczka");
    o.SocialDeducted = MoneyField(Q, "skladki_odliczone");
    o.Health = MoneyField(Q, "skladka_zdrowotna");
    o.ExemptRevenue = MoneyField(Q, "przychod_zwolniony");
    o.Relief = BillReliefFromCode(IntField(Q, "ulga"));
    o.SocialExempt = MoneyField(Q, "skladki_od_zwolnionego");
    o.PensionBase = MoneyField(Q, "podstawa_emerytalna");
    o.OvertimeHours = MoneyField(Q, "nadgodziny");
    o.SickPayDays = IntField(Q, "dni_chorobowe");
    o.IncapacityFrom = ReadDate(Q, "niezdolnosc_od");
    o.BenefitDays = IntField(Q, "dni_okresu_zasilkowego");
    o.BenefitFromZus = IntField(Q, "zasilek_zus") == 1;
    o.Notes = TextField(Q, "uwagi");
    o.ModifiedBy = TextField(Q, "zmienil");
    o.ModifiedAt = StoreQuery::DateField(Q, "data_modyfikacji");
    return o;
}

// A person id of 0 means all persons of the company; otherwise the person filter is added with its
// own parameter. The join to umowa_wykonawca is used for ordering: by year, then surname and first
// name, with d.id breaking ties. Because it is an inner join, an opening whose person row is
// missing is left out.
std::vector<TPayrollOpening> TPayrollRepository::GetOpenings(int32_t ACompanyId, int32_t APersonId) {
    std::string sql = std::string(OpeningSelect) +
                      " JOIN umowa_wykonawca w ON w.id = d.id_umowa_wykonawca WHERE d.id_firma = :id_firma";
    std::vector<TParam> params{Int("id_firma", ACompanyId)};
    if (APersonId != 0) {
        sql += " AND d.id_umowa_wykonawca = :id_osoby";
        params.push_back(Int("id_osoby", APersonId));
    }
    sql += " ORDER BY d.rok, w.nazwisko, w.imie, d.id";
    std::vector<TPayrollOpening> result;
    for (const auto Q = StoreQuery::Open(FConnection, sql, params); !Q->Eof(); Q->Next())
        result.push_back(ReadPayrollOpening(*Q));
    return result;
}

// The company is taken from the person's record. An unknown person gives an empty list, and no
// opening query runs.
std::vector<TPayrollOpening> TPayrollRepository::PersonOpenings(int32_t APersonId) {
    TContractPerson person;
    if (!FPersons->FindPerson(APersonId, person)) return {};
    return GetOpenings(person.CompanyId, APersonId);
}

// Reads all of the person's openings and picks the one for the year through IndexOfPayrollOpening.
// When none matches, AOpening is reset to a default opening and false is returned, so the caller
// is never left holding values from an earlier call.
bool TPayrollRepository::FindOpening(int32_t APersonId, int32_t AYear, TPayrollOpening& AOpening) {
    const std::vector<TPayrollOpening> openings = PersonOpenings(APersonId);
    const int32_t index = IndexOfPayrollOpening(openings, APersonId, AYear);
    AOpening = index < 0 ? TPayrollOpening() : openings[index];
    return index >= 0;
}

// There is no join here, so an opening is found by its id even when its person row is gone. When
// no row matches, the output is reset to a default opening.
bool TPayrollRepository::FindOpeningById(int32_t AId, TPayrollOpening& AOpening) {
    const auto Q = StoreQuery::Open(FConnection, std::string(OpeningSelect) + " WHERE d.id = :id", {Int("id", AId)});
    AOpening = Q->Eof() ? TPayrollOpening() : ReadPayrollOpening(*Q);
    return !Q->Eof();
}
