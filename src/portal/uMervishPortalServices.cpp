#include "portal/uMervishPortalServices.h"

#include "portal/uMervishPortal.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalTrustedBrowser.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"
#include "users/uUserTwoFactor.h"

TMervishPortalServices::TMervishPortalServices(TUserRepository* AUsers, TCompanyRepository* ACompanies,
                                               std::shared_ptr<IMervishPortalLeave> ALeave,
                                               TMervishPortalRepository* APortal)
    : FUsers(AUsers), FCompanies(ACompanies), FLeave(std::move(ALeave)), FPortal(APortal) {
    if (!FUsers || !FCompanies || !FPortal)
        throw EArgumentNilException("Velmora wymaga repozytoriów użytkowników, Mervish, wniosków i sesji.");
    if (!FLeave) FLeave = std::make_shared<TMervishPortalNoLeave>();
    FTwoFactor = std::make_unique<TUserTwoFactor>(FUsers->Connection());
    FTwoFactor->SetClock([portal = FPortal] { return portal->Now(); });
    FDatabaseName = DatabaseLabel(FUsers->Connection());
}

TMervishPortalServices::~TMervishPortalServices() = default;

TDateTime TMervishPortalServices::Now() const {
    return FPortal->Now();
}

const std::string& TMervishPortalServices::DummyHash() {
    if (FDummyHash.empty()) FDummyHash = HashPassword(NewPortalToken());
    return FDummyHash;
}

void TMervishPortalServices::VerifyDummy(std::string_view APassword) {
    VerifyPassword(APassword, DummyHash());
    ++FDummyVerifications;
}

TCompanyList TMervishPortalServices::CompaniesOf(const TUser& AUser) {
    TCompanyList result;
    if (AUser.Id <= 0) return result;
    for (const TCompany& company : FCompanies->GetCompanies())
        if (AUser.HasCompany(company.Id)) result.push_back(company);
    return result;
}
