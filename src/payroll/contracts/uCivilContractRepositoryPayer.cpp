// The payer settings of TCivilContractRepository: one row per company in umowa_platnik.
#include "core/Format.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"
#include "payroll/contracts/uCivilContractRepository.h"

using StoreQuery::Date;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// Trimmed, with every blank removed: the account is typed in groups.
std::string WithoutBlanks(std::string_view AText) {
    // Trims first, then drops only the ' ' characters left inside, so " 12 3456 " becomes
    // "123456"; other characters are kept as they are.
    std::string result;
    for (char c : Trim(AText))
        if (c != ' ') result += c;
    return result;
}

// Works on a copy: only the tax office code, owner PESEL, ZUS account and ID document number are
// cleaned, and every other field passes through unchanged.
TContractPayerSettings Normalized(const TContractPayerSettings& ASettings) {
    TContractPayerSettings s = ASettings;
    s.TaxOfficeCode = Trim(s.TaxOfficeCode);
    s.OwnerPesel = Trim(s.OwnerPesel);
    s.ZusAccount = WithoutBlanks(s.ZusAccount);
    s.OwnerIdDocumentNumber = CivilContract::NormalizeIdDocumentNumber(s.OwnerIdDocumentNumber);
    return s;
}

// The update and the insert both use this list. The caller adds "id" and "wersja" for an update,
// or "id_firma" for an insert, so each name here must match a placeholder in both statements.
std::vector<TParam> SettingsParams(const TContractPayerSettings& S, const std::string& AUser, TDateTime AStamp) {
    return {TextOrNull("kod_urzedu", S.TaxOfficeCode),
            TextOrNull("pesel_wlasciciela", S.OwnerPesel),
            Int("dzien_wyplaty", S.PayDay),
            Flag("wyplata_nastepny_miesiac", S.PayNextMonth),
            TextOrNull("rachunek_zus", S.ZusAccount),
            Int("zasilki", BenefitsPayerCode(S.BenefitsPayer)),
            Int("rodzaj_dokumentu_wlasciciela", S.OwnerIdDocumentType),
            TextOrNull("numer_dokumentu_wlasciciela", S.OwnerIdDocumentNumber),
            TextOrNull("zmienil", AUser),
            Date("data_modyfikacji", AStamp)};
}

}  // namespace

TContractPayerSettings TCivilContractRepository::GetPayerSettings(int32_t ACompanyId) {
    // When no row exists, the defaults from Make are returned. SavePayerSettings treats Id 0 as
    // meaning there is no row yet.
    TContractPayerSettings s = TContractPayerSettings::Make(ACompanyId);
    const auto Q = StoreQuery::Open(
        Connection(),
        "SELECT id, id_firma, kod_urzedu, pesel_wlasciciela, dzien_wyplaty, wyplata_nastepny_miesiac, "
        "rachunek_zus, zasilki, rodzaj_dokumentu_wlasciciela, numer_dokumentu_wlasciciela, zmienil, "
        "data_modyfikacji, wersja FROM umowa_platnik WHERE id_firma = :id_firma",
        {Int("id_firma", ACompanyId)});
    // Only the first row is read, since each company keeps a single row.
    if (Q->Eof()) return s;
    s.Id = IntField(*Q, "id");
    s.TaxOfficeCode = TextField(*Q, "kod_urzedu");
    s.OwnerPesel = TextField(*Q, "pesel_wlasciciela");
    s.PayDay = IntField(*Q, "dzien_wyplaty");
    // The flag counts as true only when the stored value is exactly 1.
    s.PayNextMonth = IntField(*Q, "wyplata_nastepny_miesiac") == 1;
    s.ZusAccount = TextField(*Q, "rachunek_zus");
    s.BenefitsPayer = BenefitsPayerFromCode(IntField(*Q, "zasilki"));
    s.OwnerIdDocumentType = IntField(*Q, "rodzaj_dokumentu_wlasciciela");
    s.OwnerIdDocumentNumber = TextField(*Q, "numer_dokumentu_wlasciciela");
    s.ModifiedBy = TextField(*Q, "zmienil");
    s.ModifiedAt = StoreQuery::DateField(*Q, "data_modyfikacji");
    // The version is the optimistic-lock token that SavePayerSettings compares and increments.
    s.Version = IntField(*Q, "wersja");
    return s;
}

void TCivilContractRepository::SavePayerSettings(TContractPayerSettings& ASettings, std::string_view AUser) {
    // Validation and storage both use the normalized copy. ASettings itself is changed only by the
    // reload at the end.
    const TContractPayerSettings S = Normalized(ASettings);
    const TContractValidationResult validation = ValidatePayerSettings(S);
    if (!validation.Valid) throw ECivilContractError(validation.Message);
    // Re-reading catches a stale form before any write. For example, if the caller loaded version
    // 3 and someone else has since saved version 4, the error names that user. If no row is stored
    // (T.Id 0), nothing is compared and an insert follows.
    const TContractPayerSettings T = GetPayerSettings(S.CompanyId);
    if (T.Id != 0 && (S.Id != T.Id || S.Version != T.Version))
        throw ECivilContractConflictError(
            Format("Ustawienia płatnika zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je "
                   "ponownie.",
                   T.ModifiedBy));
    const std::string user = Trim(AUser);
    RunInTransaction([&] {
        std::vector<TParam> params = SettingsParams(S, user, Clock()());
        if (T.Id != 0) {
            params.push_back(Int("id", T.Id));
            // The old version goes into the WHERE clause, so a save by someone else between the
            // check above and this update is still caught.
            params.push_back(Int("wersja", T.Version));
            const int64_t changed = StoreQuery::Exec(
                Connection(),
                "UPDATE umowa_platnik SET kod_urzedu = :kod_urzedu, pesel_wlasciciela = :pesel_wlasciciela, "
                "dzien_wyplaty = :dzien_wyplaty, wyplata_nastepny_miesiac = :wyplata_nastepny_miesiac, "
                "rachunek_zus = :rachunek_zus, zasilki = :zasilki, rodzaj_dokumentu_wlasciciela = "
                ":rodzaj_dokumentu_wlasciciela, numer_dokumentu_wlasciciela = :numer_dokumentu_wlasciciela, "
                "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id "
                "AND wersja = :wersja",
                params);
            // No row matched, which means the row was changed or deleted after the check above.
            if (changed == 0)
                throw ECivilContractConflictError(
                    "Ustawienia płatnika zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je "
                    "ponownie.");
        } else {
            params.push_back(Int("id_firma", S.CompanyId));
            // On SQL Server the new id comes back through the OUTPUT clause placed between the
            // column list and VALUES. A new row starts at version 0.
            LastInsertId(std::string("INSERT INTO umowa_platnik (id_firma, kod_urzedu, pesel_wlasciciela, "
                                     "dzien_wyplaty, wyplata_nastepny_miesiac, rachunek_zus, zasilki, "
                                     "rodzaj_dokumentu_wlasciciela, numer_dokumentu_wlasciciela, zmienil, "
                                     "data_modyfikacji, wersja)") +
                             (IsSqlServer() ? " OUTPUT INSERTED.id" : "") +
                             " VALUES (:id_firma, :kod_urzedu, :pesel_wlasciciela, :dzien_wyplaty, "
                             ":wyplata_nastepny_miesiac, :rachunek_zus, :zasilki, :rodzaj_dokumentu_wlasciciela, "
                             ":numer_dokumentu_wlasciciela, :zmienil, :data_modyfikacji, 0)",
                         params);
        }
    });
    // The stored row is reloaded so the caller gets the current Id, the incremented version and
    // the modification stamp.
    ASettings = GetPayerSettings(S.CompanyId);
}
