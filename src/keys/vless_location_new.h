#pragma once

#include <QList>
#include <QString>

#include <optional>

// The locations a server entry can name in its title, in their fixed order (the index is part of
// the contract: when a title names two locations, the later one wins).
enum class VlessLocationNew {
  russia, turkey, usa, netherlands, austria, france, germany, armenia, finland, sweden,
  india, poland, ukraine, japan, switzerland, estonia, italy, kazakhstan, latvia, argentina,
  norway, spain, brazil, israel, singapore, unitedKingdom, canada, hongKong, bulgaria, albania,
  belgium, lithuania, afghanistan, algeria, andorra, angola, australia, azerbaijan, bangladesh, belarus,
  denmark, georgia, greece, kyrgyzstan, mexico, moldova, romania, serbia, croatia, southKorea,
  thailand, uae, slovakia, slovenia, luxembourg, portugal, ireland, southAfrica, belize, chile,
  china, colombia, cyprus, czechRepublic, ecuador, hungary, iceland, indonesia, liechtenstein, malaysia,
  malta, monaco, montenegro, newZealand, pakistan, panama, peru, philippines, qatar, sanMarino,
  tajikistan, uzbekistan, vietnam, bosniaAndHerzegovina, egypt, nigeria,
};

namespace VlessLocations {

constexpr int kCount = 86;

// Every value, in index order.
const QList<VlessLocationNew> &all();
int index(VlessLocationNew value);
// The value's name as the enumeration spells it ("unitedKingdom").
QString name(VlessLocationNew value);
// The display name, which is also what the stored form keeps ("United Kingdom", "USA").
QString location(VlessLocationNew value);
// The display name lower-cased, as titles are matched against it.
const QString &lowerLocation(VlessLocationNew value);
// "assets/flags/<file>.webp" and "assets/flags_circle/<file>.webp".
QString flagImage(VlessLocationNew value);
QString circleFlagImage(VlessLocationNew value);
// The first value whose display name equals `displayName` exactly.
std::optional<VlessLocationNew> fromLocation(const QString &displayName);

}  // namespace VlessLocations
