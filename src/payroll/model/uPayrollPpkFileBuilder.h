#pragma once
// The content of the three monthly PPK files an employer sends each financial institution: the month's
// contributions, the registration of new participants and the participants' declarations. The builders
// read only the records handed to them; each returns the files with warnings for the user, or raises
// EPpkFileError with every blocking problem of the build at once. Writing XML or CSV is not done here:
// `Format` only travels with the content.
#include <cstdint>
#include <string>
#include <vector>

#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayrollPpk.h"
#include "payroll/model/uPayrollPpkFile.h"
#include "users/uCompany.h"

// What every file of one institution carries: the month, the employer and the management agreement.
struct TPpkFileHeader {
    int32_t Year = 0;
    int32_t Month = 0;
    std::string Institution;
    TPpkFileFormat Format = pffXml;
    std::string Nip;    // digits
    std::string Regon;  // digits
    std::string ContractNumber;
    std::vector<std::string> Warnings;  // for the user to read before sending the file
};

// The contributions file of one institution and account.
struct TPpkFile : TPpkFileHeader {
    std::string Account;
    std::vector<TPpkFileParticipant> Participants;  // in the order of their first payment in the month
    int32_t Drafts = 0;  // payments left out because their list or bill is not approved
};

// The registration file of one institution.
struct TPpkRegistrationFile : TPpkFileHeader {
    std::vector<TPpkRegistrant> Registrants;  // by surname and name
};

// The declaration file of one institution.
struct TPpkDeclarationFile : TPpkFileHeader {
    std::vector<TPpkDeclarant> Declarants;  // by surname and name
};

// The distinct person ids of the entries, in the order they first appear.
std::vector<int32_t> PpkMemberPersons(const std::vector<TPpkMember>& members);

struct TPpkFileBuilder {
    // The file of the month's group at `groupIndex` (institution and account): the approved payments of
    // that group summed per participant. `persons` are the company's, inactive ones included.
    static TPpkFile Contributions(const TPpkMonth& month, int32_t groupIndex,
                                  const std::vector<TContractPerson>& persons,
                                  const std::vector<TPpkSettings>& settings, const TCompany& company);
    // One file per institution of the persons whose participation starts in the month, or who move to a
    // new institution that the settings change to in the month. `members` are all the company's entries.
    static std::vector<TPpkRegistrationFile> Registrations(int32_t year, int32_t month,
                                                           const std::vector<TPpkMember>& members,
                                                           const std::vector<TContractPerson>& persons,
                                                           const std::vector<TPpkSettings>& settings,
                                                           const std::vector<TEmploymentContract>& contracts,
                                                           const TCompany& company);
    // One file per institution of the resignations, resumptions and rate changes dated in the month.
    static std::vector<TPpkDeclarationFile> Declarations(int32_t year, int32_t month,
                                                         const std::vector<TPpkMember>& members,
                                                         const std::vector<TContractPerson>& persons,
                                                         const std::vector<TPpkSettings>& settings,
                                                         const TCompany& company);
};
