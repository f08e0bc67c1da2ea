// The bonus store's pay components: granted bonuses and jubilee awards on the payroll item they are paid with.
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::IntField;
using StoreQuery::MoneyField;

std::vector<TPayComponent> BonusComponentsForItem(TPayrollRepository& ARepository, const TPayrollItem& AItem,
                                                  const TEmploymentContract& AContract, bool AMain,
                                                  const std::vector<TAbsenceDay>& AAbsenceDays) {
    std::vector<TPayComponent> result;
    // An unsaved person (id 0) or an item without a year cannot carry bonuses or awards, so the
    // list stays empty.
    if (AContract.PersonId == 0 || AItem.Year == 0) return result;
    // A person's bonuses and awards land on the items of one contract only.
    if (!ARepository.IsGrantContract(AItem, AContract)) return result;

    // GrantRowCondition with the same AMain filters both queries below, so grants and awards are
    // picked for this item by one rule and bound with the same parameters.
    const std::vector<StoreQuery::TParam> params = GrantRowParams(AContract.PersonId, AItem, AMain);
    // A store of its own: the item calculation may already be inside another store's statements.
    const std::vector<TBonusType> types = TPayrollBonusRepository(&ARepository).GetBonusTypes(AContract.CompanyId, false);

    TUniConnection* connection = ARepository.Connection();
    const auto grants = StoreQuery::Open(
        connection,
        "SELECT g.id, g.id_premia_rodzaj, g.za_okres_od, g.za_okres_do, g.kwota, g.sprzedaz, g.id_lista_plac, "
        "g.rok_wyplaty, g.miesiac_wyplaty FROM premia g WHERE g.id_umowa_wykonawca = :id_osoby AND (" +
            GrantRowCondition("g", AMain) + ") ORDER BY g.id",
        params);
    // Rows come in id order, so the components keep the order in which the grants were stored.
    for (; !grants->Eof(); grants->Next()) {
        // IndexOfBonusType gives -1 when the row's type is not among this company's types.
        const int32_t index = IndexOfBonusType(types, IntField(*grants, "id_premia_rodzaj"));
        if (index < 0) continue;  // a type of another company
        const TBonusType& type = types[static_cast<size_t>(index)];
        TBonusGrant grant;
        grant.Id = IntField(*grants, "id");
        grant.PersonId = AContract.PersonId;
        grant.ForFrom = DateOf(StoreQuery::DateField(*grants, "za_okres_od"));
        grant.ForTo = DateOf(StoreQuery::DateField(*grants, "za_okres_do"));
        grant.Amount = MoneyField(*grants, "kwota");
        grant.Sales = MoneyField(*grants, "sprzedaz");
        // The amount comes from the type's rule applied to the grant, the contract and the absence
        // days, not from the stored amount alone. A grant that computes to zero or less adds no
        // component.
        const TBonusComputation computed = ComputeBonusGrant(ARepository, type, grant, AContract, AAbsenceDays);
        if (computed.Amount <= Money()) continue;
        TPayComponent c = TPayComponent::Make(pckBonusGrant, computed.Amount);
        c.Name = BonusComponentName(type, grant, computed.Detail);
        c.Zus = type.Zus;
        c.Pit = type.Pit;
        c.SicknessBase = type.InSicknessBase();
        c.BonusPeriod = type.Period;
        c.ForFrom = grant.ForFrom;
        c.ForTo = grant.ForTo;
        // SourceId keeps the premia row's id, so the component can be traced back to the grant it
        // came from.
        c.SourceId = grant.Id;
        result.push_back(std::move(c));
    }

    const auto awards = StoreQuery::Open(connection,
                                         "SELECT a.id, a.lata, a.data_nabycia, a.kwota FROM nagroda_jubileuszowa a "
                                         "WHERE a.id_umowa_wykonawca = :id_osoby AND (" +
                                             GrantRowCondition("a", AMain) + ") ORDER BY a.id",
                                         params);
    for (; !awards->Eof(); awards->Next()) {
        TJubileeAward award;
        award.Years = IntField(*awards, "lata");
        // An award is paid at its stored amount, with no computation at item time.
        TPayComponent c = TPayComponent::Make(pckJubilee, MoneyField(*awards, "kwota"));
        c.Name = award.Text();
        // Awards are always subject to ZUS and PIT and stay outside the sickness base, whatever
        // any bonus type says.
        c.Zus = true;
        c.Pit = true;
        c.SicknessBase = false;
        c.BonusPeriod = bnpNone;
        c.ForFrom = DateOf(StoreQuery::DateField(*awards, "data_nabycia"));
        // An award covers a single day, the day the right to it arose.
        c.ForTo = c.ForFrom;
        c.SourceId = IntField(*awards, "id");
        result.push_back(std::move(c));
    }
    return result;
}
