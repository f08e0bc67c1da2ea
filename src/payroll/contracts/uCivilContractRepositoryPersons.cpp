// The person register and personal statements of TCivilContractRepository.
#include <algorithm>
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/contracts/uCivilContractRepository.h"

using StoreQuery::Date;
using StoreQuery::DateField;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// The text ends with "WHERE ", so each caller appends its own condition. Fields are read by name,
// so the column order here does not matter.
const char* const PersonSelect =
    "SELECT id, id_firma, imie, drugie_imie, nazwisko, pesel, nip, data_urodzenia, kod_kraju, wojewodztwo, "
    "powiat, gmina, ulica, nr_domu, nr_lokalu, miejscowosc, kod_pocztowy, poczta, kod_urzedu, oddzial_nfz, "
    "rachunek, email, telefon, uwagi, aktywny, utworzyl, data_utworzenia, zmienil, data_modyfikacji, "
    "wersja, nazwisko_rodowe, obywatelstwo, zameldowanie_kod_pocztowy, zameldowanie_miejscowosc, "
    "zameldowanie_gmina, zameldowanie_ulica, zameldowanie_nr_domu, zameldowanie_nr_lokalu FROM "
    "umowa_wykonawca WHERE ";

// Company, creator, modification stamp and version are left out of this list. An update therefore
// never moves a person to another company, and SavePerson sets the stamp and the version itself.
const char* const PersonAssignments =
    "imie = :imie, drugie_imie = :drugie_imie, nazwisko = :nazwisko, pesel = :pesel, nip = :nip, "
    "data_urodzenia = :data_urodzenia, kod_kraju = :kod_kraju, wojewodztwo = :wojewodztwo, powiat = :powiat, "
    "gmina = :gmina, ulica = :ulica, nr_domu = :nr_domu, nr_lokalu = :nr_lokalu, miejscowosc = "
    ":miejscowosc, kod_pocztowy = :kod_pocztowy, poczta = :poczta, kod_urzedu = :kod_urzedu, oddzial_nfz = "
    ":oddzial_nfz, rachunek = :rachunek, email = :email, telefon = :telefon, uwagi = :uwagi, aktywny = "
    ":aktywny, nazwisko_rodowe = :nazwisko_rodowe, obywatelstwo = :obywatelstwo, zameldowanie_kod_pocztowy "
    "= :zameldowanie_kod_pocztowy, zameldowanie_miejscowosc = :zameldowanie_miejscowosc, zameldowanie_gmina "
    "= :zameldowanie_gmina, zameldowanie_ulica = :zameldowanie_ulica, zameldowanie_nr_domu = "
    ":zameldowanie_nr_domu, zameldowanie_nr_lokalu = :zameldowanie_nr_lokalu";

// The columns must stay in the same order as the placeholders in PersonInsertValues. On SQL Server
// an OUTPUT clause is put between the two parts.
const char* const PersonInsertColumns =
    "INSERT INTO umowa_wykonawca (id_firma, imie, drugie_imie, nazwisko, pesel, nip, data_urodzenia, "
    "kod_kraju, wojewodztwo, powiat, gmina, ulica, nr_domu, nr_lokalu, miejscowosc, kod_pocztowy, poczta, "
    "kod_urzedu, oddzial_nfz, rachunek, email, telefon, uwagi, aktywny, nazwisko_rodowe, obywatelstwo, "
    "zameldowanie_kod_pocztowy, zameldowanie_miejscowosc, zameldowanie_gmina, zameldowanie_ulica, "
    "zameldowanie_nr_domu, zameldowanie_nr_lokalu, utworzyl, data_utworzenia, zmienil, data_modyfikacji, "
    "wersja)";

// A new person starts at version 0.
const char* const PersonInsertValues =
    " VALUES (:id_firma, :imie, :drugie_imie, :nazwisko, :pesel, :nip, :data_urodzenia, :kod_kraju, "
    ":wojewodztwo, :powiat, :gmina, :ulica, :nr_domu, :nr_lokalu, :miejscowosc, :kod_pocztowy, :poczta, "
    ":kod_urzedu, :oddzial_nfz, :rachunek, :email, :telefon, :uwagi, :aktywny, :nazwisko_rodowe, "
    ":obywatelstwo, :zameldowanie_kod_pocztowy, :zameldowanie_miejscowosc, :zameldowanie_gmina, "
    ":zameldowanie_ulica, :zameldowanie_nr_domu, :zameldowanie_nr_lokalu, :utworzyl, :data_utworzenia, "
    ":zmienil, :data_modyfikacji, 0)";

// Statements come newest first, and those sharing a start day come in order of higher id first.
const char* const StatementSelect =
    "SELECT id, id_umowa_wykonawca, obowiazuje_od, uczen_student, umowa_o_prace, inne_zlecenie, dzialalnosc, "
    "prawo_do_emerytury, niepelnosprawnosc, dobrowolne_chorobowe, dobrowolne_spoleczne, pit2, "
    "bez_ulgi_dla_mlodych, ulga, uwagi, utworzyl, data_utworzenia FROM umowa_oswiadczenie WHERE "
    "id_umowa_wykonawca = :id ORDER BY obowiazuje_od DESC, id DESC";

// Stored Booleans count as true only when exactly 1, as the desktop programs read them.
bool IsOne(const TUniQuery& AQuery, std::string_view AName) {
    // For example, a stored 2 reads as false.
    return IntField(AQuery, AName) == 1;
}

// Reads every column of the current row by name. Birth date goes through DayField, while the
// creation and modification stamps go through DateField.
TContractPerson ReadPerson(const TUniQuery& Q) {
    TContractPerson p;
    p.Id = IntField(Q, "id");
    p.CompanyId = IntField(Q, "id_firma");
    p.FirstName = TextField(Q, "imie");
    p.SecondName = TextField(Q, "drugie_imie");
    p.LastName = TextField(Q, "nazwisko");
    p.Pesel = TextField(Q, "pesel");
    p.Nip = TextField(Q, "nip");
    p.BirthDate = CivilContract::DayField(Q, "data_urodzenia");
    p.CountryCode = TextField(Q, "kod_kraju");
    p.Voivodeship = TextField(Q, "wojewodztwo");
    p.County = TextField(Q, "powiat");
    p.Commune = TextField(Q, "gmina");
    p.Street = TextField(Q, "ulica");
    p.HouseNumber = TextField(Q, "nr_domu");
    p.FlatNumber = TextField(Q, "nr_lokalu");
    p.City = TextField(Q, "miejscowosc");
    p.PostalCode = TextField(Q, "kod_pocztowy");
    p.Post = TextField(Q, "poczta");
    p.TaxOfficeCode = TextField(Q, "kod_urzedu");
    p.NfzBranch = TextField(Q, "oddzial_nfz");
    p.BankAccount = TextField(Q, "rachunek");
    p.Email = TextField(Q, "email");
    p.Phone = TextField(Q, "telefon");
    p.Notes = TextField(Q, "uwagi");
    p.Active = IsOne(Q, "aktywny");
    p.CreatedBy = TextField(Q, "utworzyl");
    p.CreatedAt = DateField(Q, "data_utworzenia");
    p.ModifiedBy = TextField(Q, "zmienil");
    p.ModifiedAt = DateField(Q, "data_modyfikacji");
    p.Version = IntField(Q, "wersja");
    p.FamilyName = TextField(Q, "nazwisko_rodowe");
    p.Citizenship = TextField(Q, "obywatelstwo");
    p.Registered.PostalCode = TextField(Q, "zameldowanie_kod_pocztowy");
    p.Registered.City = TextField(Q, "zameldowanie_miejscowosc");
    p.Registered.Commune = TextField(Q, "zameldowanie_gmina");
    p.Registered.Street = TextField(Q, "zameldowanie_ulica");
    p.Registered.HouseNumber = TextField(Q, "zameldowanie_nr_domu");
    p.Registered.FlatNumber = TextField(Q, "zameldowanie_nr_lokalu");
    return p;
}

// Turns the stored codes back into enum values through the *FromCode functions. These mirror the
// *Code functions used in StatementParams.
TPersonStatement ReadStatement(const TUniQuery& Q) {
    TPersonStatement s;
    s.Id = IntField(Q, "id");
    s.PersonId = IntField(Q, "id_umowa_wykonawca");
    s.ValidFrom = CivilContract::DayField(Q, "obowiazuje_od");
    s.Student = IsOne(Q, "uczen_student");
    s.EmployedMinWage = IsOne(Q, "umowa_o_prace");
    s.OtherMandateMinWage = IsOne(Q, "inne_zlecenie");
    s.Business = PersonBusinessFromCode(IntField(Q, "dzialalnosc"));
    s.PensionRight = PensionRightFromCode(IntField(Q, "prawo_do_emerytury"));
    s.Disability = DisabilityDegreeFromCode(IntField(Q, "niepelnosprawnosc"));
    s.VoluntarySickness = IsOne(Q, "dobrowolne_chorobowe");
    s.VoluntarySocial = IsOne(Q, "dobrowolne_spoleczne");
    s.Pit2 = Pit2FractionFromCode(IntField(Q, "pit2"));
    s.YouthReliefWaived = IsOne(Q, "bez_ulgi_dla_mlodych");
    s.Relief = TaxReliefFromCode(IntField(Q, "ulga"));
    s.Notes = TextField(Q, "uwagi");
    s.CreatedBy = TextField(Q, "utworzyl");
    s.CreatedAt = DateField(Q, "data_utworzenia");
    return s;
}

// The person's columns that an insert and an update both write.
std::vector<TParam> PersonParams(const TContractPerson& P, const std::string& AUser, TDateTime AStamp) {
    // Id, company, creator and creation stamp are left out of this list. SavePerson adds them for
    // the update or the insert as needed.
    return {TextOrNull("imie", P.FirstName),
            TextOrNull("drugie_imie", P.SecondName),
            TextOrNull("nazwisko", P.LastName),
            TextOrNull("pesel", P.Pesel),
            TextOrNull("nip", P.Nip),
            Date("data_urodzenia", P.BirthDate),
            TextOrNull("kod_kraju", P.CountryCode),
            TextOrNull("wojewodztwo", P.Voivodeship),
            TextOrNull("powiat", P.County),
            TextOrNull("gmina", P.Commune),
            TextOrNull("ulica", P.Street),
            TextOrNull("nr_domu", P.HouseNumber),
            TextOrNull("nr_lokalu", P.FlatNumber),
            TextOrNull("miejscowosc", P.City),
            TextOrNull("kod_pocztowy", P.PostalCode),
            TextOrNull("poczta", P.Post),
            TextOrNull("kod_urzedu", P.TaxOfficeCode),
            TextOrNull("oddzial_nfz", P.NfzBranch),
            TextOrNull("rachunek", P.BankAccount),
            TextOrNull("email", P.Email),
            TextOrNull("telefon", P.Phone),
            TextOrNull("uwagi", P.Notes),
            Flag("aktywny", P.Active),
            TextOrNull("nazwisko_rodowe", P.FamilyName),
            TextOrNull("obywatelstwo", P.Citizenship),
            TextOrNull("zameldowanie_kod_pocztowy", P.Registered.PostalCode),
            TextOrNull("zameldowanie_miejscowosc", P.Registered.City),
            TextOrNull("zameldowanie_gmina", P.Registered.Commune),
            TextOrNull("zameldowanie_ulica", P.Registered.Street),
            TextOrNull("zameldowanie_nr_domu", P.Registered.HouseNumber),
            TextOrNull("zameldowanie_nr_lokalu", P.Registered.FlatNumber),
            TextOrNull("zmienil", AUser),
            Date("data_modyfikacji", AStamp)};
}

}  // namespace

// Rows are fetched in database order and then sorted again in memory by PolishSortKey of the
// last-first name. The in-memory sort decides the final order, and the SQL ORDER BY does not.
TContractPersons TCivilContractRepository::QueryPersons(std::string_view AWhere,
                                                        const std::vector<TParam>& AParams) {
    struct TKeyed {
        std::string SortKey;
        TContractPerson Person;
    };
    std::vector<TKeyed> rows;
    const auto query = StoreQuery::Open(
        Connection(), std::string(PersonSelect) + std::string(AWhere) + " ORDER BY nazwisko, imie, id", AParams);
    for (; !query->Eof(); query->Next()) {
        TContractPerson person = ReadPerson(*query);
        std::string key = PolishSortKey(person.NameLastFirst());
        rows.push_back({std::move(key), std::move(person)});
    }
    // When two people have equal keys, the lower Id comes first. This keeps the order the same on
    // every call even though std::sort is not stable.
    std::sort(rows.begin(), rows.end(), [](const TKeyed& a, const TKeyed& b) {
        if (a.SortKey != b.SortKey) return a.SortKey < b.SortKey;
        return a.Person.Id < b.Person.Id;
    });
    TContractPersons persons;
    persons.reserve(rows.size());
    for (TKeyed& row : rows) persons.push_back(std::move(row.Person));
    return persons;
}

TContractPersons TCivilContractRepository::GetPersons(int32_t ACompanyId, bool AIncludeInactive) {
    // The active filter uses aktywny = 1, which matches how IsOne reads the flag.
    return QueryPersons(AIncludeInactive ? "id_firma = :id_firma" : "id_firma = :id_firma AND aktywny = 1",
                        {Int("id_firma", ACompanyId)});
}

// Looks up a person by id alone, whatever the company or active flag. On a miss APerson is reset,
// so the caller never keeps data from an earlier lookup.
bool TCivilContractRepository::FindPerson(int32_t AId, TContractPerson& APerson) {
    TContractPersons found = QueryPersons("id = :id", {Int("id", AId)});
    if (found.empty()) {
        APerson = TContractPerson();
        return false;
    }
    APerson = std::move(found.front());
    return true;
}

void TCivilContractRepository::SavePerson(TContractPerson& APerson, std::string_view AUser) {
    // The normalized copy is validated and stored. APerson is replaced only from the reloaded row
    // at the end.
    const TContractPerson P = APerson.Normalized();
    const TContractValidationResult validation = ValidateContractPerson(P);
    if (!validation.Valid) throw ECivilContractError(validation.Message);
    {
        // A PESEL must be unique within a company. The check skips the person's own row, and a new
        // person's Id of 0 excludes no stored row.
        const auto same = StoreQuery::Open(
            Connection(),
            "SELECT nazwisko, imie FROM umowa_wykonawca WHERE id_firma = :id_firma AND pesel = :pesel AND id <> "
            ":id",
            {Int("id_firma", P.CompanyId), TextOrNull("pesel", P.Pesel), Int("id", P.Id)});
        if (!same->Eof())
            throw ECivilContractError(Format("Wykonawca z PESEL-em %s jest już w kartotece (%s %s).", P.Pesel,
                                             TextField(*same, "nazwisko"), TextField(*same, "imie")));
    }
    const std::string user = Trim(AUser);
    const TDateTime stamp = Clock()();
    std::vector<TParam> params = PersonParams(P, user, stamp);
    int32_t id = P.Id;
    // Id 0 means a new person, and any other Id means an update of that row.
    if (id != 0) {
        params.push_back(Int("id", P.Id));
        params.push_back(Int("wersja", P.Version));
        // The version in the WHERE clause is the optimistic lock. Zero changed rows means someone
        // else has saved or deleted the person since it was loaded.
        const int64_t changed = StoreQuery::Exec(
            Connection(),
            std::string("UPDATE umowa_wykonawca SET ") + PersonAssignments +
                ", zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id "
                "AND wersja = :wersja",
            params);
        if (changed == 0)
            throw ECivilContractConflictError(
                Format("Wykonawcę %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.",
                       P.NameFirstLast()));
    } else {
        // Only an insert writes the company, the creator and the creation stamp, using the same
        // stamp as the modification time.
        params.push_back(Int("id_firma", P.CompanyId));
        params.push_back(TextOrNull("utworzyl", user));
        params.push_back(Date("data_utworzenia", stamp));
        id = LastInsertId(std::string(PersonInsertColumns) + (IsSqlServer() ? " OUTPUT INSERTED.id" : "") +
                              PersonInsertValues,
                          params);
    }
    // The row is reloaded so the caller gets the new id, the incremented version and the stored
    // stamps. If the row cannot be read, an error is thrown instead.
    TContractPerson stored;
    if (!FindPerson(id, stored)) throw ECivilContractError("Nie odczytano zapisanego wykonawcy.");
    APerson = std::move(stored);
}

// Deleting an id that does not exist does nothing. A person with contracts or any other usage is
// refused, and the message suggests deactivating them instead.
void TCivilContractRepository::DeletePerson(int32_t AId) {
    TContractPerson person;
    if (!FindPerson(AId, person)) return;
    if (StoreQuery::Scalar(Connection(), "SELECT COUNT(*) FROM umowa WHERE id_umowa_wykonawca = :id",
                           {Int("id", AId)}) > 0)
        throw ECivilContractError(Format("Wykonawca %s ma umowy - nie można go usunąć (można go wyłączyć).",
                                         person.NameFirstLast()));
    // An empty text means PersonUsageText found no other usage that blocks the delete.
    const std::string usage = PersonUsageText(AId);
    if (!usage.empty())
        throw ECivilContractError(Format("Osoba %s ma %s - nie można jej usunąć (można ją wyłączyć).",
                                         person.NameFirstLast(), usage));
    RunInTransaction([&] {
        // The statements go first because they point at the person through id_umowa_wykonawca.
        // Both deletes run in the same transaction.
        StoreQuery::Exec(Connection(), "DELETE FROM umowa_oswiadczenie WHERE id_umowa_wykonawca = :id",
                         {Int("id", AId)});
        StoreQuery::Exec(Connection(), "DELETE FROM umowa_wykonawca WHERE id = :id", {Int("id", AId)});
    });
}

// The key (-ValidFrom, -Id) gives the same newest-first, higher-id-first order as the SQL ORDER
// BY.
TPersonStatements TCivilContractRepository::GetStatements(int32_t APersonId) {
    TPersonStatements statements;
    const auto query = StoreQuery::Open(Connection(), StatementSelect, {Int("id", APersonId)});
    for (; !query->Eof(); query->Next()) statements.push_back(ReadStatement(*query));
    StoreQuery::OrderAsRead(statements, [](const auto& s) { return std::tuple(-s.ValidFrom, -s.Id); });
    return statements;
}

// Loads every statement of the person and leaves the choice for ADate to PersonStatementOn.
TPersonStatement TCivilContractRepository::StatementOn(int32_t APersonId, TDateTime ADate) {
    return PersonStatementOn(GetStatements(APersonId), ADate);
}

namespace {

const char* const StatementUpdate =
    "UPDATE umowa_oswiadczenie SET obowiazuje_od = :obowiazuje_od, uczen_student = :uczen_student, umowa_o_prace "
    "= :umowa_o_prace, inne_zlecenie = :inne_zlecenie, dzialalnosc = :dzialalnosc, prawo_do_emerytury = "
    ":prawo_do_emerytury, niepelnosprawnosc = :niepelnosprawnosc, dobrowolne_chorobowe = :dobrowolne_chorobowe, "
    "dobrowolne_spoleczne = :dobrowolne_spoleczne, pit2 = :pit2, bez_ulgi_dla_mlodych = :bez_ulgi_dla_mlodych, "
    "ulga = :ulga, uwagi = :uwagi WHERE id = :id AND id_umowa_wykonawca = :id_umowa_wykonawca";

const char* const StatementInsertColumns =
    "INSERT INTO umowa_oswiadczenie (id_umowa_wykonawca, obowiazuje_od, uczen_student, umowa_o_prace, "
    "inne_zlecenie, dzialalnosc, prawo_do_emerytury, niepelnosprawnosc, dobrowolne_chorobowe, "
    "dobrowolne_spoleczne, pit2, bez_ulgi_dla_mlodych, ulga, uwagi, utworzyl, data_utworzenia)";

const char* const StatementInsertValues =
    " VALUES (:id_umowa_wykonawca, :obowiazuje_od, :uczen_student, :umowa_o_prace, :inne_zlecenie, "
    ":dzialalnosc, :prawo_do_emerytury, :niepelnosprawnosc, :dobrowolne_chorobowe, :dobrowolne_spoleczne, :pit2, "
    ":bez_ulgi_dla_mlodych, :ulga, :uwagi, :utworzyl, :data_utworzenia)";

// This message is used both when the pre-check cannot find the statement and when the update
// changes no row.
const char* const StatementGone = "Nie znaleziono oświadczenia - mogło zostać usunięte.";

// The update and the insert share this list. The insert adds the creator and creation stamp, so
// those are never rewritten, and the update adds the id.
std::vector<TParam> StatementParams(const TPersonStatement& S) {
    return {Int("id_umowa_wykonawca", S.PersonId),
            Date("obowiazuje_od", S.ValidFrom),
            Flag("uczen_student", S.Student),
            Flag("umowa_o_prace", S.EmployedMinWage),
            Flag("inne_zlecenie", S.OtherMandateMinWage),
            Int("dzialalnosc", PersonBusinessCode(S.Business)),
            Int("prawo_do_emerytury", PensionRightCode(S.PensionRight)),
            Int("niepelnosprawnosc", DisabilityDegreeCode(S.Disability)),
            Flag("dobrowolne_chorobowe", S.VoluntarySickness),
            Flag("dobrowolne_spoleczne", S.VoluntarySocial),
            Int("pit2", Pit2FractionCode(S.Pit2)),
            Flag("bez_ulgi_dla_mlodych", S.YouthReliefWaived),
            Int("ulga", TaxReliefCode(S.Relief)),
            TextOrNull("uwagi", S.Notes)};
}

}  // namespace

// Recalculates draft bills from the month of AFrom through the year after today. For example, if
// AFrom is in May of last year, the loop covers last year from month 5, then this year and next
// year from month 1. The hook runs after the recalculation, and only if one is set.
void TCivilContractRepository::StatementChangedFrom(int32_t APersonId, TDate AFrom) {
    // A day more than a year ahead reaches no year of the loop.
    const int lastYear = YearOf(Today()) + 1;
    for (int year = YearOf(AFrom); year <= lastYear; ++year)
        RecalculateDraftBillsFrom(APersonId, year, year == YearOf(AFrom) ? MonthOf(AFrom) : 1, 0);
    if (StatementChangedHook()) StatementChangedHook()(APersonId, AFrom);
}

void TCivilContractRepository::SaveStatement(TPersonStatement& AStatement, std::string_view AUser) {
    TPersonStatement S = AStatement;
    // The time part is dropped so that start days compare as whole days.
    S.ValidFrom = DateOf(S.ValidFrom);
    S.Notes = Trim(S.Notes);
    TContractPerson person;
    // The person must exist before the statement is validated or written.
    if (!FindPerson(S.PersonId, person)) throw ECivilContractError("Nie znaleziono wykonawcy oświadczenia.");
    const TContractValidationResult validation = ValidatePersonStatement(S);
    if (!validation.Valid) throw ECivilContractError(validation.Message);
    // oldFrom stays 0 for a new statement, and the 0 is later read as "no earlier start day".
    TDate oldFrom = 0;
    if (S.Id != 0) {
        // Only a statement of this person may be rewritten: another person's data would change unseen.
        const TPersonStatements stored = GetStatements(S.PersonId);
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [&](const TPersonStatement& s) { return s.Id == S.Id; });
        if (it == stored.end()) throw ECivilContractError(StatementGone);
        oldFrom = it->ValidFrom;
    }
    RunInTransaction([&] {
        std::vector<TParam> params = StatementParams(S);
        if (S.Id != 0) {
            params.push_back(Int("id", S.Id));
            // The WHERE clause also matches id_umowa_wykonawca, so an id that belongs to another
            // person updates nothing.
            if (StoreQuery::Exec(Connection(), StatementUpdate, params) == 0)
                throw ECivilContractError(StatementGone);
        } else {
            params.push_back(TextOrNull("utworzyl", Trim(AUser)));
            params.push_back(Date("data_utworzenia", Clock()()));
            S.Id = LastInsertId(std::string(StatementInsertColumns) + (IsSqlServer() ? " OUTPUT INSERTED.id" : "") +
                                    StatementInsertValues,
                                params);
        }
        // Recalculation starts from the earlier of the old and new start days. Moving a statement
        // from month 3 to month 6 still recomputes months 3 to 5, where the old statement used to
        // apply. A new statement, or one moved earlier, uses its new day.
        const TDate from = oldFrom != 0 && S.ValidFrom > oldFrom ? oldFrom : S.ValidFrom;
        // The recalculation runs inside the same transaction as the write.
        StatementChangedFrom(S.PersonId, from);
    });
    // The caller gets back the day-only start, the trimmed notes and, for an insert, the new Id.
    AStatement = S;
}

// Deleting an id that does not exist does nothing. The person and the start day are read before
// the delete, because the row is gone afterwards and the recalculation needs both.
void TCivilContractRepository::DeleteStatement(int32_t AId) {
    int32_t personId = 0;
    TDate from = 0;
    {
        const auto row = StoreQuery::Open(Connection(),
                                          "SELECT o.id_umowa_wykonawca, o.obowiazuje_od, w.id_firma FROM "
                                          "umowa_oswiadczenie o JOIN umowa_wykonawca w ON w.id = "
                                          "o.id_umowa_wykonawca WHERE o.id = :id",
                                          {Int("id", AId)});
        if (row->Eof()) return;
        personId = IntField(*row, "id_umowa_wykonawca");
        from = CivilContract::DayField(*row, "obowiazuje_od");
    }
    RunInTransaction([&] {
        // The delete and the recalculation from the removed statement's start day run in one
        // transaction.
        StoreQuery::Exec(Connection(), "DELETE FROM umowa_oswiadczenie WHERE id = :id", {Int("id", AId)});
        StatementChangedFrom(personId, from);
    });
}
