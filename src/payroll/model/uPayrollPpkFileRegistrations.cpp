// The registration and declaration files of TPpkFileBuilder.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/model/uPayrollPpkFileBuilder.h"

namespace {

// A zero day part counts as no date and is never in the month.
bool InMonth(TDateTime date, int32_t year, int32_t month) {
    const TDate day = DateOf(date);
    return day != 0 && YearOf(day) == year && MonthOf(day) == month;
}

// The file of the settings' institution, appended when there is none yet; the settings of the latest
// participant added decide the format and the contract number either way.
template <class TFile>
TFile& FileOfInstitution(std::vector<TFile>& files, const TPpkSettings& settings, int32_t year, int32_t month,
                         const std::string& nip, const std::string& regon) {
    auto found = std::find_if(files.begin(), files.end(), [&](const TFile& file) {
        return SameText(file.Institution, settings.Institution);
    });
    if (found == files.end()) {
        // insert returns an iterator to the new element, so found stays valid. The reference
        // returned to the caller lasts only until the next insert into files.
        found = files.insert(files.end(), TFile());
        found->Year = year;
        found->Month = month;
        found->Institution = settings.Institution;
        found->Nip = nip;
        found->Regon = regon;
    }
    // These are overwritten on every call, not only when the file is created.
    found->Format = settings.FileFormat;
    found->ContractNumber = settings.ContractNumber;
    return *found;
}

std::string MissingSettingsError(const TContractPerson& person, TDate day) {
    return person.NameFirstLast() + " - brak ustawień PPK (instytucja finansowa) w dniu " + PpkDateText(day) +
           ".";
}

std::string PersonMissingError(int32_t personId) {
    return Format("Nie znaleziono osoby (id %d) w kartotece.", personId);
}

// Among the person's entries that paid contributions (not resigned from their start), the one with the
// earliest first day; of equal days the one met first.
bool FirstPaidEntry(const std::vector<TPpkMember>& members, int32_t personId, TPpkMember& first) {
    bool found = false;
    for (const auto& member : members) {
        if (member.PersonId != personId || member.ResignedFromStart()) continue;
        // The strict comparison keeps the earlier-met entry on a tie. For example, entries
        // starting 1 March and 1 February pick February whatever their order.
        if (!found || DateOf(member.DateFrom) < DateOf(first.DateFrom)) first = member;
        found = true;
    }
    return found;
}

// The day the person is registered in the month: his first paid entry's first day, or the latest change
// of institution after it on which he is employed (or has no employment contract at all). 0: none.
TDate RegistrationDay(const TPpkMember& first, const std::vector<TPpkInstitutionChange>& changes,
                      const std::vector<TEmploymentContract>& contracts, int32_t year, int32_t month) {
    const TDate firstDay = DateOf(first.DateFrom);
    // A first paid entry starting in the month is registered on that day, and the changes are not
    // consulted.
    if (InMonth(firstDay, year, month)) return firstDay;
    TDate day = 0;
    // Only changes after the first day count, and only if the person is employed on that day or
    // has no contract at all. The last qualifying change in the list's order wins. For example,
    // with a first entry on 1 January and changes on 3 and 17 May, both while employed, the result
    // is 17 May.
    for (const auto& change : changes)
        if (DateOf(change.Date) > firstDay && EmployedOnOrNoContract(contracts, first.PersonId, change.Date))
            day = DateOf(change.Date);
    return day;
}

// "00950" -> "00-950" in Poland, where anything but five digits is no postal code; abroad as written.
std::string RegistrantPostalCode(std::string_view postalCode, std::string_view country) {
    std::string code = Trim(postalCode);
    if (country != "PL") return code;
    const std::string digits = PpkDigits(code);
    // For example, " 00 950" gives the digits "00950" and so "00-950". "0095" gives an empty code,
    // which MakeRegistrant reports as an incomplete address.
    return digits.size() == 5 ? digits.substr(0, 2) + "-" + digits.substr(2) : std::string();
}

TPpkRegistrant MakeRegistrant(const TContractPerson& person, TDate day,
                              const std::vector<TEmploymentContract>& contracts,
                              std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    TPpkRegistrant registrant;
    registrant.Identity = TPpkIdentity::FromPerson(person);
    registrant.Identity.Problems(person.Citizenship, errors, warnings);
    registrant.ObligationDate = day;
    TDate employmentStart = 0;
    // Only the employment start this call writes into employmentStart is kept; its return value is
    // discarded.
    TPpkCalc::ObligationDate(contracts, person.Id, day, employmentStart);
    registrant.EmploymentDate = employmentStart;
    registrant.Email = Trim(person.Email);
    registrant.Phone = PolishMobileNumber(person.Phone);
    // A phone that is present but not a nine-digit Polish number is left out with a warning. An
    // empty phone gives no warning.
    if (registrant.Phone.empty() && !Trim(person.Phone).empty())
        warnings.push_back(person.NameFirstLast() +
                           " - numer telefonu nie jest polskim "
                           "numerem komórkowym (9 cyfr) - w pliku bez telefonu.");
    registrant.Country = AsciiUpperCase(Trim(person.CountryCode));
    // The residence country defaults to "PL", which also puts the postal code under the Polish
    // 99-999 rule.
    if (registrant.Country.empty()) registrant.Country = "PL";
    registrant.PostalCode = RegistrantPostalCode(person.PostalCode, registrant.Country);
    registrant.Post = PpkNamePart(person.Post);
    registrant.City = PpkNamePart(person.City);
    registrant.Street = PpkNamePart(person.Street);
    registrant.HouseNumber = PpkNamePart(person.HouseNumber);
    registrant.FlatNumber = PpkNamePart(person.FlatNumber);
    // An empty postal code here also covers a Polish code that did not have exactly five digits.
    if (registrant.City.empty() || registrant.HouseNumber.empty() || registrant.PostalCode.empty())
        errors.push_back(person.NameFirstLast() +
                         " - adres zamieszkania niepełny (miejscowość, numer domu i kod "
                         "pocztowy - w Polsce 99-999) - uzupełnij dane osoby.");
    return registrant;
}

}  // namespace

std::vector<TPpkRegistrationFile> TPpkFileBuilder::Registrations(
    int32_t year, int32_t month, const std::vector<TPpkMember>& members,
    const std::vector<TContractPerson>& persons, const std::vector<TPpkSettings>& settings,
    const std::vector<TEmploymentContract>& contracts, const TCompany& company) {
    const std::string nip = PpkDigits(company.Nip);
    const std::string regon = PpkDigits(company.Regon);
    // Employer identification problems come first and do not stop the loop, so one exception can
    // list every person's problems too.
    std::vector<std::string> errors = EmployerIdentityErrors(nip, regon);
    std::vector<TPpkInstitutionChange> changes;
    // Only institution changes dated in the requested month can produce a registration day after
    // the first entry's.
    for (const auto& change : TPpkCalc::InstitutionChanges(settings))
        if (InMonth(change.Date, year, month)) changes.push_back(change);

    std::vector<TPpkRegistrationFile> files;
    // Each distinct person is handled once, in order of first appearance. Persons with no paid
    // entry, or with no registration day in the month, are skipped without any message.
    for (const int32_t personId : PpkMemberPersons(members)) {
        TPpkMember first;
        if (!FirstPaidEntry(members, personId, first)) continue;
        const TDate day = RegistrationDay(first, changes, contracts, year, month);
        if (day == 0) continue;
        TPpkMember entry;
        // The entry for the registration day supplies the rates and the employer extra used below.
        LatestPpkMember(members, personId, day, entry);
        TContractPerson person;
        if (!FindPpkPerson(persons, personId, person)) {
            errors.push_back(PersonMissingError(personId));
            continue;
        }
        // The institution is the one in force on the registration day, so a person moved by a
        // change lands in the new institution's file.
        const TPpkSettings inForce = PpkSettingsOn(settings, day);
        if (inForce.Institution.empty()) {
            errors.push_back(MissingSettingsError(person, day));
            continue;
        }
        TPpkRegistrationFile& file = FileOfInstitution(files, inForce, year, month, nip, regon);
        // Identity and address problems go to the shared errors and to this institution's
        // warnings.
        TPpkRegistrant registrant = MakeRegistrant(person, day, contracts, errors, file.Warnings);
        // The entry's own employer extra rate wins over the settings' rate only when
        // EmployerExtraOwn is set.
        registrant.EmployerExtra = entry.EmployerExtraOwn ? entry.EmployerExtra : inForce.EmployerExtra;
        const TDate entryDay = DateOf(entry.DateFrom);
        // These are declared alongside the registration, dated at the entry's first day, which can
        // be earlier than the registration day. This covers a basic rate below 2 and any positive
        // extra rate.
        if (entry.EmployeeBasic < 2)
            registrant.Declarations.push_back(
                {entryDay, std::string(PpkBasicRateChange), entry.EmployeeBasic});
        if (entry.EmployeeExtra > 0)
            registrant.Declarations.push_back(
                {entryDay, std::string(PpkExtraRateChange), entry.EmployeeExtra});
        // A move to a new institution of someone who resigned earlier and has not been re-enrolled since.
        const TDate resignDay = DateOf(entry.ResignDate);
        // RatesOn is checked with all the entries on the registration day, so a re-enrolment that
        // makes the person active by then suppresses the earlier resignation.
        if (day != DateOf(first.DateFrom) && resignDay != 0 && day > resignDay &&
            !TPpkCalc::RatesOn(members, settings, person, day).Active)
            registrant.Declarations.push_back({resignDay, std::string(PpkResignation), 0});
        file.Registrants.push_back(std::move(registrant));
    }

    // The nothing-to-register error is added only when no other error already explains the empty
    // result.
    if (files.empty() && errors.empty())
        errors.push_back(
            Format("Brak uczestników z umową o prowadzenie PPK od dnia w miesiącu %s (pierwszy wpis z "
                   "wpłatami) i zmiany instytucji finansowej w tym miesiącu - nie ma kogo zgłosić.",
                   PpkPeriodText(year, month)));
    // Any error discards every file, including complete ones.
    RaisePpkFileErrors(errors);
    // Registrants are appended in order of first appearance and sorted by surname and name only
    // once all are in.
    for (auto& file : files) file.Registrants = SortRegistrants(file.Registrants);
    return files;
}

namespace {

// The person's declarations dated in the month, from his entries in the order of their first days.
struct TPersonDeclarations {
    std::vector<TPpkDeclaration> List;
    bool Changed = false;  // several of one kind
};

TPersonDeclarations DeclarationsOfEntries(const std::vector<TPpkMember>& entries,
                                          const std::vector<TPpkSettings>& settings,
                                          const TContractPerson& person, int32_t year, int32_t month) {
    TPersonDeclarations result;
    auto add = [&](TDateTime date, std::string_view kind, Money percent) {
        AddPpkDeclaration(result.List, year, month, date, kind, percent, result.Changed);
    };
    // previous is the last entry not resigned from its start. Entries resigned from their start
    // neither set it nor take part in rate comparisons.
    const TPpkMember* previous = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TPpkMember& entry = entries[i];
        // Activity is judged on the entry's first day from the earlier entries only, so the
        // current entry's own rates do not count.
        const std::vector<TPpkMember> earlier(entries.begin(), entries.begin() + i);
        const bool activeBefore = TPpkCalc::RatesOn(earlier, settings, person, entry.DateFrom).Active;
        if (entry.ResignedFromStart()) {
            // A resignation from the start is declared only after an earlier paid entry, and only
            // while the person was active just before it, so the very first entry never declares
            // one.
            if (previous != nullptr && activeBefore) add(entry.ResignDate, PpkResignation, 0);
            continue;
        }
        if (previous != nullptr) {
            // Every comparison is against the previous paid entry, so the first paid entry
            // declares neither a resumption nor its rates.
            if (!activeBefore) add(entry.DateFrom, PpkResumption, 0);
            if (entry.EmployeeBasic != previous->EmployeeBasic)
                add(entry.DateFrom, PpkBasicRateChange, entry.EmployeeBasic);
            if (entry.EmployeeExtra != previous->EmployeeExtra)
                add(entry.DateFrom, PpkExtraRateChange, entry.EmployeeExtra);
        }
        previous = &entry;
        // A resignation date on a paid entry is declared as well. AddPpkDeclaration drops it when
        // it falls outside the month.
        if (entry.ResignDate != 0) add(entry.ResignDate, PpkResignation, 0);
    }
    return result;
}

// Re-enrolment by law in the month after a resignation: declared for a participant the institution
// knows, a warning for one who resigned before ever paying.
void AddReenrolments(const std::vector<TPpkMember>& entries, const std::vector<TPpkSettings>& settings,
                     const TContractPerson& person, int32_t year, int32_t month,
                     TPersonDeclarations& declarations, std::vector<std::string>& warnings) {
    for (const auto& entry : entries) {
        if (entry.ResignDate == 0) continue;
        // Each resignation gives one re-enrolment date, and only those falling in the requested
        // month go further.
        const TDate reenrolment = NextReenrolmentDate(entry.ResignDate);
        if (!InMonth(reenrolment, year, month)) continue;
        const TPpkRates rates = TPpkCalc::RatesOn(entries, settings, person, reenrolment);
        // Nothing is declared unless the rates on that date show a participant who is both active
        // and re-enrolled.
        if (!rates.Active || !rates.Reenrolled) continue;
        // Having paid before is judged from entries not resigned from their start that begin
        // strictly before the re-enrolment date.
        const bool paidBefore = std::any_of(entries.begin(), entries.end(), [&](const TPpkMember& e) {
            return !e.ResignedFromStart() && DateOf(e.DateFrom) < reenrolment;
        });
        if (paidBefore)
            AddPpkDeclaration(declarations.List, year, month, reenrolment, PpkReenrolment, 0,
                              declarations.Changed);
        else
            warnings.push_back(person.NameFirstLast() + " - ponowne wpłaty z mocy ustawy od " +
                               PpkDateText(reenrolment) +
                               " po deklaracji rezygnacji przed zapisem: uczestnik niezgłoszony - zgłoś go w "
                               "serwisie instytucji.");
    }
}

}  // namespace

std::vector<TPpkDeclarationFile> TPpkFileBuilder::Declarations(int32_t year, int32_t month,
                                                               const std::vector<TPpkMember>& members,
                                                               const std::vector<TContractPerson>& persons,
                                                               const std::vector<TPpkSettings>& settings,
                                                               const TCompany& company) {
    const std::string nip = PpkDigits(company.Nip);
    const std::string regon = PpkDigits(company.Regon);
    std::vector<std::string> errors = EmployerIdentityErrors(nip, regon);
    // Warnings not tied to one institution. On success they are attached to the first file; with
    // no file and no error they join the errors.
    std::vector<std::string> generalWarnings;

    std::vector<TPpkDeclarationFile> files;
    for (const int32_t personId : PpkMemberPersons(members)) {
        TContractPerson person;
        if (!FindPpkPerson(persons, personId, person)) {
            errors.push_back(PersonMissingError(personId));
            continue;
        }
        // Entries are ordered by first day, then id, so DeclarationsOfEntries sees them in date
        // order with a fixed order for ties.
        std::vector<TPpkMember> entries = PpkMembersOfPerson(members, personId);
        std::stable_sort(entries.begin(), entries.end(), [](const TPpkMember& a, const TPpkMember& b) {
            if (DateOf(a.DateFrom) != DateOf(b.DateFrom)) return DateOf(a.DateFrom) < DateOf(b.DateFrom);
            return a.Id < b.Id;
        });
        TPersonDeclarations declarations = DeclarationsOfEntries(entries, settings, person, year, month);
        AddReenrolments(entries, settings, person, year, month, declarations, generalWarnings);
        // A person with nothing in the month is skipped before settings are checked, so missing
        // settings only block persons who declare something.
        if (declarations.List.empty()) continue;

        // Sorting by date and then kind makes the last element the latest declaration, and its day
        // picks the institution. For example, a resignation on the 10th and a rate change on the
        // 25th both go to the institution in force on the 25th.
        std::stable_sort(declarations.List.begin(), declarations.List.end(),
                         [](const TPpkDeclaration& a, const TPpkDeclaration& b) {
                             if (a.Date != b.Date) return a.Date < b.Date;
                             return a.Kind < b.Kind;
                         });
        const TDate lastDay = declarations.List.back().Date;
        const TPpkSettings inForce = PpkSettingsOn(settings, lastDay);
        if (inForce.Institution.empty()) {
            errors.push_back(MissingSettingsError(person, lastDay));
            continue;
        }
        TPpkDeclarationFile& file = FileOfInstitution(files, inForce, year, month, nip, regon);
        // declarations.List is moved into the declarant, but declarations.Changed is still read
        // below.
        TPpkDeclarant declarant{TPpkIdentity::FromPerson(person), std::move(declarations.List)};
        declarant.Identity.Problems(person.Citizenship, errors, file.Warnings);
        if (declarations.Changed)
            file.Warnings.push_back(person.NameFirstLast() +
                                    " - kilka deklaracji tego samego "
                                    "rodzaju w miesiącu: w pliku ostatnia (standard - jeden rodzaj raz na "
                                    "uczestnika w pliku).");
        file.Declarants.push_back(std::move(declarant));
    }

    // With neither a file nor an error, the general warnings are appended to the
    // nothing-to-declare error so the user still sees them.
    if (files.empty() && errors.empty()) {
        errors.push_back(
            Format("Brak deklaracji uczestników PPK z dniem w miesiącu %s (rezygnacja, wznowienie, "
                   "zmiana wysokości wpłat) - nie ma czego zgłaszać.",
                   PpkPeriodText(year, month)));
        errors.insert(errors.end(), generalWarnings.begin(), generalWarnings.end());
    }
    // Any error discards every file, and on failure the general warnings reach the user only
    // through the branch above.
    RaisePpkFileErrors(errors);
    // On success the general warnings go to the first file only, after that file's own warnings.
    if (!files.empty())
        files.front().Warnings.insert(files.front().Warnings.end(), generalWarnings.begin(),
                                      generalWarnings.end());
    // Declarants are appended in order of first appearance and sorted by surname and name only
    // once all are in.
    for (auto& file : files) file.Declarants = SortDeclarants(file.Declarants);
    return files;
}
