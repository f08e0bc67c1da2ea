/*
 * Builds the contributions file for one institution-and-account group of a month. It filters the
 * month's lines to that group and sums the approved lines per participant. It then takes the
 * agreement settings in force on the last payment day and fills each participant's identity from
 * the person register. Blocking problems are all collected first and raised together through
 * RaisePpkFileErrors. Unapproved lines only add a warning, and only once the build has passed.
 */
#include "payroll/model/uPayrollPpkFileBuilder.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"

std::vector<int32_t> PpkMemberPersons(const std::vector<TPpkMember>& members) {
    std::vector<int32_t> persons;
    // A linear search keeps the ids in order of first appearance and drops repeats.
    for (const auto& member : members)
        if (std::find(persons.begin(), persons.end(), member.PersonId) == persons.end())
            persons.push_back(member.PersonId);
    return persons;
}

namespace {

TPpkFileParticipant& ParticipantOf(std::vector<TPpkFileParticipant>& participants, int32_t personId) {
    for (auto& participant : participants)
        if (participant.Identity.PersonId == personId) return participant;
    // A person not yet seen is appended with only the id set, so participants keep the order of
    // their first approved payment. The full identity is filled in after the summing loop.
    participants.emplace_back().Identity.PersonId = personId;
    return participants.back();
}

bool HasNegativeSum(const TPpkFileParticipant& p) {
    // Any negative monthly sum blocks the file. For example, lines of 20 and -30 in one month
    // leave -10.
    return p.EmployeeBasic < 0 || p.EmployeeExtra < 0 || p.EmployerBasic < 0 || p.EmployerExtra < 0;
}

}  // namespace

TPpkFile TPpkFileBuilder::Contributions(const TPpkMonth& month, int32_t groupIndex,
                                        const std::vector<TContractPerson>& persons,
                                        const std::vector<TPpkSettings>& settings, const TCompany& company) {
    // An index outside the groups, including any index in a month with no groups, is reported as
    // nothing to write.
    if (groupIndex < 0 || groupIndex >= static_cast<int32_t>(month.Groups.size()))
        throw EPpkFileError("Brak wpłat PPK do zapisania w pliku za ten miesiąc.");
    const TPpkMonthGroup& group = month.Groups[groupIndex];

    TPpkFile file;
    file.Year = month.Year;
    file.Month = month.Month;
    file.Institution = group.Institution;
    file.Account = group.Account;
    file.Nip = PpkDigits(company.Nip);
    file.Regon = PpkDigits(company.Regon);
    std::vector<std::string> errors = EmployerIdentityErrors(file.Nip, file.Regon);

    // The month groups its lines with the same plain comparison, so each line lands in exactly one file.
    TDate lastPayment = 0;
    for (const auto& line : month.Lines) {
        // Refunded lines and lines of other groups are skipped before drafts are counted, so
        // Drafts counts only this group's unapproved lines.
        if (line.Refunded || !SameText(line.Institution, group.Institution) || line.Account != group.Account)
            continue;
        if (!line.Approved) {
            ++file.Drafts;
            continue;
        }
        // Only approved lines move the day used to pick the settings.
        lastPayment = std::max(lastPayment, DateOf(line.PaymentDate));
        TPpkFileParticipant& participant = ParticipantOf(file.Participants, line.PersonId);
        participant.EmployeeBasic += line.EmployeeBasic;
        participant.EmployeeExtra += line.EmployeeExtra;
        participant.EmployerBasic += line.EmployerBasic;
        participant.EmployerExtra += line.EmployerExtra;
        if (line.IsReducedRate()) participant.Reduced = true;
    }
    if (file.Participants.empty())
        errors.push_back(
            Format("Brak wpłat z list płac i rachunków zatwierdzonych (pozycji roboczych: %d) - "
                   "zatwierdź listy przed zapisem pliku.",
                   file.Drafts));

    // With no approved payment, the settings are those of the month's last day. For example, May
    // 2024 gives 31 May 2024.
    TDate settingsDay = lastPayment;
    if (settingsDay == 0 && TryEncodeDate(month.Year, month.Month, 1, settingsDay))
        settingsDay = EndOfTheMonth(settingsDay);
    const TPpkSettings inForce = PpkSettingsOn(settings, settingsDay);
    file.ContractNumber = inForce.ContractNumber;
    file.Format = inForce.FileFormat;

    for (auto& participant : file.Participants) {
        TContractPerson person;
        // A missing person keeps an identity holding only the id and is reported, and the loop
        // goes on to collect the other participants' problems.
        if (!FindPpkPerson(persons, participant.Identity.PersonId, person)) {
            errors.push_back(
                Format("Nie znaleziono osoby (id %d) w kartotece.", participant.Identity.PersonId));
            continue;
        }
        // Overwriting the identity leaves the sums and the Reduced flag from the loop above
        // untouched.
        participant.Identity = TPpkIdentity::FromPerson(person);
        participant.Identity.Problems(person.Citizenship, errors, file.Warnings);
        if (HasNegativeSum(participant))
            errors.push_back(person.NameFirstLast() +
                             " - ujemna wpłata w miesiącu (zwrot nadpłaty z poprzednich miesięcy - "
                             "korekta w serwisie instytucji; w pliku wpłat kwoty nie mogą być ujemne).");
    }
    // The draft warning is added only after this call, so a failed build reports errors alone.
    RaisePpkFileErrors(errors);
    if (file.Drafts > 0)
        file.Warnings.push_back(
            Format("Pominięto pozycje list i rachunki robocze: %d - po zatwierdzeniu zapisz plik ponownie.",
                   file.Drafts));
    return file;
}
