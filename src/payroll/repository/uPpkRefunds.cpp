// Reading PPK refunds, the lists that pay them, the exclusion sets and the refund pay component.
#include "payroll/repository/uPpkRefunds.h"

#include <algorithm>

#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;

namespace {

// The table whose presence LoadPersonRefunds and LoadCompanyRefunds check before they query
// anything.
constexpr std::string_view RefundsTable = "ppk_zwrot";

// Maps one row of the LoadRefunds query to a refund; the field names here are that query's column
// names and aliases, so a change on one side needs the same change on the other.
TPpkRefund ReadRefund(const TUniQuery& Q) {
    TPpkRefund r;
    r.Id = IntField(Q, "id");
    r.CompanyId = IntField(Q, "id_firma");
    r.PersonId = IntField(Q, "id_umowa_wykonawca");
    r.DocumentId = IntField(Q, "id_ppk_dokument");
    r.ItemId = IntField(Q, "id_lista_plac_pozycja");
    r.BillId = IntField(Q, "id_umowa_rachunek");
    r.SourceNumber = TextField(Q, "numer");
    // pozycja_zrodla and rachunek_zrodla come from LEFT JOINs, so a null there with a non-zero id
    // means the source row is gone; the item is tested first, so a refund with both ids gets only
    // the item mark.
    if (r.ItemId != 0 && Q.FieldByName("pozycja_zrodla").IsNull())
        r.SourceNumber += " (pozycja usunięta)";
    else if (r.BillId != 0 && Q.FieldByName("rachunek_zrodla").IsNull())
        r.SourceNumber += " (rachunek usunięty)";
    // Trimming after the mark is added means an empty number with a mark becomes just "(pozycja
    // usunięta)", without a leading blank.
    r.SourceNumber = Trim(r.SourceNumber);
    r.SourcePaymentDate = CivilContract::DayField(Q, "data_wyplaty_zrodla");
    r.EmployeeBasic = MoneyField(Q, "pracownik_podstawowa");
    r.EmployeeExtra = MoneyField(Q, "pracownik_dodatkowa");
    r.EmployerBasic = MoneyField(Q, "pracodawca_podstawowa");
    r.EmployerExtra = MoneyField(Q, "pracodawca_dodatkowa");
    r.PayYear = IntField(Q, "rok_wyplaty");
    r.PayMonth = IntField(Q, "miesiac_wyplaty");
    r.PayrollId = IntField(Q, "id_lista_plac");
    r.PaidOn = CivilContract::DayField(Q, "data_wyplaty_osobno");
    // Any non-zero stored value counts as kept.
    r.Kept = IntField(Q, "bez_zwrotu") != 0;
    r.Notes = TextField(Q, "uwagi");
    r.CreatedBy = TextField(Q, "utworzyl");
    r.CreatedAt = StoreQuery::DateField(Q, "data_utworzenia");
    r.ModifiedBy = TextField(Q, "zmienil");
    r.ModifiedAt = StoreQuery::DateField(Q, "data_modyfikacji");
    r.Version = IntField(Q, "wersja");
    // Surname first; with an empty first name the trim drops the trailing blank, leaving the
    // surname alone.
    r.PersonName = Trim(TextField(Q, "nazwisko") + " " + TextField(Q, "imie"));
    return r;
}

// Which list carries each refund's component: an approved list replaces an open one found before it.
void FillPayingLists(TUniConnection* AConnection, TPpkRefunds& ARefunds) {
    // The ids come from the database as integers, so the list is no outside text.
    std::string ids;
    // Builds a comma-separated id list, e.g. ids 7 and 12 give "7,12"; LoadRefunds calls this only
    // with refunds, so the IN list is never empty.
    for (const TPpkRefund& r : ARefunds) ids += (ids.empty() ? "" : ",") + IntToStr(r.Id);
    const auto Q = StoreQuery::Open(
        AConnection,
        "SELECT s.id_zrodla, l.numer, l.stan FROM lista_plac_skladnik s JOIN lista_plac_pozycja p ON "
        "p.id = s.id_lista_plac_pozycja JOIN lista_plac l ON l.id = p.id_lista_plac WHERE s.rodzaj = " +
            IntToStr(PayComponentKindCode(pckPpkRefund)) + " AND s.id_zrodla IN (" + ids + ")");
    for (; !Q->Eof(); Q->Next()) {
        // Rows whose source id matches none of the loaded refunds are skipped (the index is -1).
        const int32_t index = IndexOfPpkRefund(ARefunds, IntField(*Q, "id_zrodla"));
        if (index < 0) continue;
        TPpkRefund& r = ARefunds[index];
        // A list whose state is 2 counts as approved.
        const bool approved = IntField(*Q, "stan") == 2;
        // The first row read fills the number, and a later row replaces it only when approved: an
        // open list never replaces an approved one, and among several approved lists the last one
        // read wins.
        if (r.PaidPayrollNumber.empty() || approved) {
            r.PaidPayrollNumber = TextField(*Q, "numer");
            r.PaidApproved = approved;
        }
    }
}

// With AWithKept false, kept refunds are left out; a refund with both ids adds only its item, and
// one with neither adds nothing.
TPpkExclusions Exclusions(const TPpkRefunds& ARefunds, bool AWithKept) {
    TPpkExclusions result;
    for (const TPpkRefund& r : ARefunds) {
        if (r.Kept && !AWithKept) continue;
        if (r.ItemId != 0)
            result.ItemIds.push_back(r.ItemId);
        else if (r.BillId != 0)
            result.BillIds.push_back(r.BillId);
    }
    return result;
}

}  // namespace

int32_t PpkRefundCount(const TPpkRefunds& ARefunds) {
    return static_cast<int32_t>(ARefunds.size());
}

void AddPpkRefund(TPpkRefunds& ARefunds, const TPpkRefund& ARefund) {
    ARefunds.push_back(ARefund);
}

int32_t IndexOfPpkRefund(const TPpkRefunds& ARefunds, int32_t AId) {
    return IndexOfId(ARefunds, AId);
}

TPpkRefunds LoadRefunds(TUniConnection* AConnection, std::string_view ACondition,
                        const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    TPpkRefunds result;
    {
        // The person join is inner, so a refund whose person row is missing is not returned;
        // ACondition is pasted into the SQL as text, so values belong in AParams.
        const auto Q = StoreQuery::Open(
            AConnection,
            "SELECT z.id, z.id_firma, z.id_umowa_wykonawca, z.id_ppk_dokument, z.id_lista_plac_pozycja, "
            "z.id_umowa_rachunek, z.numer, z.data_wyplaty_zrodla, z.pracownik_podstawowa, "
            "z.pracownik_dodatkowa, "
            "z.pracodawca_podstawowa, z.pracodawca_dodatkowa, z.rok_wyplaty, z.miesiac_wyplaty, "
            "z.id_lista_plac, "
            "z.data_wyplaty_osobno, z.bez_zwrotu, z.uwagi, z.utworzyl, z.data_utworzenia, z.zmienil, "
            "z.data_modyfikacji, z.wersja, w.nazwisko, w.imie, p.id AS pozycja_zrodla, r.id AS "
            "rachunek_zrodla "
            "FROM ppk_zwrot z JOIN umowa_wykonawca w ON w.id = z.id_umowa_wykonawca LEFT JOIN "
            "lista_plac_pozycja p "
            "ON p.id = z.id_lista_plac_pozycja LEFT JOIN umowa_rachunek r ON r.id = z.id_umowa_rachunek "
            "WHERE " +
                std::string(ACondition),
            params);
        for (; !Q->Eof(); Q->Next()) result.push_back(ReadRefund(*Q));
    }
    if (!result.empty()) FillPayingLists(AConnection, result);
    // Equal dates fall back to the id, e.g. two refunds with one date and ids 5 and 9 give 9
    // first; a zero date sorts last.
    std::stable_sort(result.begin(), result.end(), [](const TPpkRefund& a, const TPpkRefund& b) {
        if (a.SourcePaymentDate != b.SourcePaymentDate) return a.SourcePaymentDate > b.SourcePaymentDate;
        return a.Id > b.Id;
    });
    return result;
}

TPpkRefunds LoadPersonRefunds(TUniConnection* AConnection, int32_t APersonId) {
    // Person 0 returns nothing early; LoadCompanyRefunds has no such check and queries company 0
    // as any other.
    if (!AConnection || APersonId == 0 || !TableExists(AConnection, RefundsTable)) return {};
    return LoadRefunds(AConnection, "z.id_umowa_wykonawca = :id_osoby", {{"id_osoby", APersonId}});
}

TPpkRefunds LoadCompanyRefunds(TUniConnection* AConnection, int32_t ACompanyId) {
    if (!AConnection || !TableExists(AConnection, RefundsTable)) return {};
    return LoadRefunds(AConnection, "z.id_firma = :id_firma", {{"id_firma", ACompanyId}});
}

TPpkExclusions RefundExclusions(const TPpkRefunds& ARefunds) {
    return Exclusions(ARefunds, false);
}

TPpkExclusions AllRefundExclusions(const TPpkRefunds& ARefunds) {
    return Exclusions(ARefunds, true);
}

std::vector<TPayComponent> PpkRefundComponents(TPayrollRepository& ARepository, const TPayrollItem& AItem,
                                               const TEmploymentContract& AContract, bool AMain) {
    std::vector<TPayComponent> result;
    // Nothing for no person, year 0, or when the repository does not take this item and contract
    // as the grant contract.
    if (AContract.PersonId == 0 || AItem.Year == 0 || !ARepository.IsGrantContract(AItem, AContract))
        return result;
    for (const TPpkRefund& r : LoadPersonRefunds(ARepository.Connection(), AContract.PersonId)) {
        // Skips kept refunds, those without a pay month (year 0 or below) and those whose employee
        // part is zero or negative.
        if (r.Kept || !r.HasPayMonth() || r.EmployeeTotal() <= Money()) continue;
        bool lands = r.PayrollId != 0 && r.PayrollId == AItem.PayrollId;
        // A refund naming another list still lands on the main item of its pay month when
        // FindPayroll cannot find that list, e.g. one naming a deleted list 40; naming no list
        // lands the same way.
        if (!lands && AMain && r.PayYear == AItem.Year && r.PayMonth == AItem.Month) {
            TPayroll named;
            lands = r.PayrollId == 0 || !ARepository.FindPayroll(r.PayrollId, named);
        }
        // Matching against the paying list is by number, not id: an approved list with the same
        // number as this item's does not block it.
        if (!lands || (r.PaidApproved && r.PaidPayrollNumber != AItem.PayrollNumber)) continue;
        TPayComponent c = TPayComponent::Make(pckPpkRefund, r.EmployeeTotal());
        c.Name = Utf16Left("Zwrot wpłaty PPK (" + r.SourceNumber + ")", 100);
        // FillPayingLists finds this component again through the refund id stored as its source id
        // (id_zrodla).
        c.SourceId = r.Id;
        result.push_back(std::move(c));
    }
    return result;
}
