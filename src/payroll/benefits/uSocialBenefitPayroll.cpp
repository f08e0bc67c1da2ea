// Fund benefits on payroll items: grants to components, the split at the yearly exemption limit with what
// the person's earlier items of the year already settled, and the warning of a negative net pay.
#include "payroll/benefits/uSocialBenefitPayroll.h"

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uSocialFundRepository.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

constexpr int MaxComponentNameLength = 100;
// With the suffix of 31 units an over-limit name never passes the column's 100.
constexpr int OverLimitNameStem = 69;

bool IsExemptSocialBenefit(const TPayComponent& AComponent) {
    return AComponent.Kind == pckSocialBenefit && AComponent.SocialExempt && AComponent.Pit;
}

TPayComponent OverLimitCopy(const TPayComponent& AComponent, Money AAmount) {
    TPayComponent c = AComponent;
    c.Amount = AAmount;
    c.SocialExempt = false;
    c.Name = Utf16Left(AComponent.Name, OverLimitNameStem) + " - ponad limit zwolnienia z PIT";
    return c;
}

std::vector<TPayComponent> SocialBenefitComponents(const std::vector<TSocialBenefitGrant>& AGrants) {
    std::vector<TPayComponent> result;
    for (const TSocialBenefitGrant& grant : AGrants)
        if (RoundMoneyToGrosz(grant.Amount) > Money()) result.push_back(SocialBenefitComponent(grant));
    return result;
}

// What the person's items paid earlier in the item's payment year settled of exempt-eligible grants, at
// their whole amounts as the grants stand now. Quadratic in the person's items: it runs only when a
// previous program's use is recorded.
Money ExemptUsedBeforeItem(TPayrollRepository& ARepository, TSocialFundRepository& AFund,
                           const TPayrollItem& AItem, const TEmploymentContract& AContract) {
    const int32_t year = YearOf(AItem.PaymentDate);
    const std::vector<TPayrollItem> items = ARepository.GetPersonItems(AContract.PersonId);
    const std::vector<TEmploymentContract> contracts =
        ARepository.GetContracts(AContract.CompanyId, AContract.PersonId);
    Money used;
    for (const TPayrollItem& earlier : items) {
        if (AItem.Id != 0 && earlier.Id == AItem.Id) continue;
        if (earlier.PaymentDate == 0 || YearOf(earlier.PaymentDate) != year) continue;
        if (!TPayrollRepository::ItemPaymentBefore(earlier, AItem)) continue;
        const int32_t index = IndexOfId(contracts, earlier.ContractId);
        if (index < 0) continue;
        if (!ARepository.IsGrantContract(earlier, contracts[static_cast<size_t>(index)])) continue;
        const bool main = TPayrollRepository::IsMainItemOfContract(earlier, items);
        for (const TSocialBenefitGrant& grant : AFund.GrantsForItem(AContract.PersonId, earlier, main))
            if (SocialBenefitFormSocialExempt(grant.Form) && grant.Amount > Money())
                used += RoundMoneyToGrosz(grant.Amount);
    }
    return used;
}

}  // namespace

TPayComponent SocialBenefitComponent(const TSocialBenefitGrant& AGrant) {
    TPayComponent c = TPayComponent::Make(pckSocialBenefit, RoundMoneyToGrosz(AGrant.Amount));
    std::string name = Trim(AGrant.TypeName);
    if (name.empty()) name = PayComponentKindText(pckSocialBenefit);
    if (AGrant.Form != sbfCash)
        name = Format("%s (%s - bez wypłaty)", name, SocialBenefitFormText(AGrant.Form));
    c.Name = Utf16Left(name, MaxComponentNameLength);
    c.Fixed = false;
    c.Zus = false;
    c.Pit = true;
    c.SicknessBase = false;
    c.Auto = false;
    c.BonusPeriod = bnpNone;
    c.SourceId = AGrant.Id;
    c.NoPayout = !SocialBenefitFormPaidWithWages(AGrant.Form);
    c.SocialExempt = SocialBenefitFormSocialExempt(AGrant.Form);
    return c;
}

std::vector<TPayComponent> SplitAboveExemptionLimit(const std::vector<TPayComponent>& AComponents,
                                                    Money ALimit) {
    Money left = MaxMoney(Money(), RoundMoneyToGrosz(ALimit));
    std::vector<TPayComponent> result;
    for (const TPayComponent& c : AComponents) {
        if (IsExemptSocialBenefit(c) && c.Amount > left) {
            if (left > Money()) {
                TPayComponent exempt = c;
                exempt.Amount = left;
                result.push_back(std::move(exempt));
            }
            result.push_back(OverLimitCopy(c, RoundMoneyToGrosz(c.Amount - left)));
            left = Money();
            continue;
        }
        if (IsExemptSocialBenefit(c)) left -= c.Amount;
        result.push_back(c);
    }
    return result;
}

std::vector<TPayComponent> SocialBenefitComponentsForItem(TPayrollRepository& ARepository,
                                                          const TPayrollItem& AItem,
                                                          const TEmploymentContract& AContract, bool AMain) {
    // A person's fund benefits land on the items of one contract only.
    if (!ARepository.IsGrantContract(AItem, AContract)) return {};
    // A store of its own: the item calculation may already be inside another store's statements.
    TSocialFundRepository fund(&ARepository);
    std::vector<TPayComponent> result =
        SocialBenefitComponents(fund.GrantsForItem(AContract.PersonId, AItem, AMain));

    const Money eligible = ExemptSocialBenefitTotal(result);
    if (eligible <= Money() || AItem.PaymentDate == 0) return result;
    // Without a previous program's use the gross-to-net calculation applies the limit on its own.
    const Money previous = fund.PreviousExempt(AContract.PersonId, YearOf(AItem.PaymentDate));
    if (previous <= Money()) return result;
    const Money used = ExemptUsedBeforeItem(ARepository, fund, AItem, AContract);
    return SplitAboveExemptionLimit(result, PitExemptPart(eligible, previous, used));
}

std::vector<std::string> SocialBenefitItemWarnings(const TPayrollItem& AItem) {
    if (AItem.Net >= Money()) return {};
    const Money notPaid = RoundMoneyToGrosz(NoPayoutTotal(AItem.Components));
    if (notPaid > Money())
        return {Format(
            "Kwota do wypłaty jest ujemna (%s): świadczenia bez wypłaty (przelew z rachunku funduszu, "
            "rzeczowe, bon) - %s - są przychodem pracownika, a zaliczkę na podatek od nich pobiera się z "
            "wynagrodzenia, które jej nie pokrywa. Rozlicz świadczenie na liście z wyższym wynagrodzeniem, "
            "zmień formę na wypłatę z wynagrodzeniem albo uzgodnij z pracownikiem wpłatę brakującej kwoty.",
            MoneyText(AItem.Net), MoneyText(notPaid))};
    return {Format("Kwota do wypłaty jest ujemna (%s) - sprawdź składniki pozycji.", MoneyText(AItem.Net))};
}
