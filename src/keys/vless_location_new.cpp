/*
 * Holds the per-location table behind VlessLocations. kEntries lists each location's enumerator
 * name with optional overrides for its display name and file name. On first use, Table derives
 * from it the enumerator names, the display names, their lower-cased forms and the flag file
 * names. Every accessor indexes these arrays by the enumerator's integer value, so kEntries must
 * follow the enum's order exactly.
 */
#include "keys/vless_location_new.h"

#include <array>

namespace {

struct Entry {
  const char *name;
  const char *displayName;  // nullptr: made from the name
  const char *fileName;     // nullptr: the display name without blanks
};

// Row i belongs to the enumerator with value i. An override stands where the derived name would
// differ: "usa" would otherwise read "Usa", and "bosniaAndHerzegovina" would read "Bosnia And
// Herzegovina".
constexpr std::array<Entry, VlessLocations::kCount> kEntries = {{
    {"russia", nullptr, nullptr}, {"turkey", nullptr, nullptr}, {"usa", "USA", nullptr},
    {"netherlands", nullptr, nullptr}, {"austria", nullptr, nullptr}, {"france", nullptr, nullptr},
    {"germany", nullptr, nullptr}, {"armenia", nullptr, nullptr}, {"finland", nullptr, nullptr},
    {"sweden", nullptr, nullptr}, {"india", nullptr, nullptr}, {"poland", nullptr, nullptr},
    {"ukraine", nullptr, nullptr}, {"japan", nullptr, nullptr}, {"switzerland", nullptr, nullptr},
    {"estonia", nullptr, nullptr}, {"italy", nullptr, nullptr}, {"kazakhstan", nullptr, nullptr},
    {"latvia", nullptr, nullptr}, {"argentina", nullptr, nullptr}, {"norway", nullptr, nullptr},
    {"spain", nullptr, nullptr}, {"brazil", nullptr, nullptr}, {"israel", nullptr, nullptr},
    {"singapore", nullptr, nullptr}, {"unitedKingdom", nullptr, nullptr}, {"canada", nullptr, nullptr},
    {"hongKong", nullptr, nullptr}, {"bulgaria", nullptr, nullptr}, {"albania", nullptr, nullptr},
    {"belgium", nullptr, nullptr}, {"lithuania", nullptr, nullptr}, {"afghanistan", nullptr, nullptr},
    {"algeria", nullptr, nullptr}, {"andorra", nullptr, nullptr}, {"angola", nullptr, nullptr},
    {"australia", nullptr, nullptr}, {"azerbaijan", nullptr, nullptr}, {"bangladesh", nullptr, nullptr},
    {"belarus", nullptr, nullptr}, {"denmark", nullptr, nullptr}, {"georgia", nullptr, nullptr},
    {"greece", nullptr, nullptr}, {"kyrgyzstan", nullptr, nullptr}, {"mexico", nullptr, nullptr},
    {"moldova", nullptr, nullptr}, {"romania", nullptr, nullptr}, {"serbia", nullptr, nullptr},
    {"croatia", nullptr, nullptr}, {"southKorea", nullptr, nullptr}, {"thailand", nullptr, nullptr},
    {"uae", "UAE", nullptr}, {"slovakia", nullptr, nullptr}, {"slovenia", nullptr, nullptr},
    {"luxembourg", nullptr, nullptr}, {"portugal", nullptr, nullptr}, {"ireland", nullptr, nullptr},
    {"southAfrica", nullptr, nullptr}, {"belize", nullptr, nullptr}, {"chile", nullptr, nullptr},
    {"china", nullptr, nullptr}, {"colombia", nullptr, nullptr}, {"cyprus", nullptr, nullptr},
    {"czechRepublic", "Czech", nullptr}, {"ecuador", nullptr, nullptr}, {"hungary", nullptr, nullptr},
    {"iceland", nullptr, nullptr}, {"indonesia", nullptr, nullptr}, {"liechtenstein", nullptr, nullptr},
    {"malaysia", nullptr, nullptr}, {"malta", nullptr, "MaltaFix"}, {"monaco", nullptr, nullptr},
    {"montenegro", nullptr, nullptr}, {"newZealand", nullptr, nullptr}, {"pakistan", nullptr, nullptr},
    {"panama", nullptr, nullptr}, {"peru", nullptr, nullptr}, {"philippines", nullptr, nullptr},
    {"qatar", nullptr, nullptr}, {"sanMarino", nullptr, nullptr}, {"tajikistan", nullptr, nullptr},
    {"uzbekistan", nullptr, nullptr}, {"vietnam", nullptr, nullptr},
    {"bosniaAndHerzegovina", "Bosnia and Herzegovina", nullptr}, {"egypt", nullptr, nullptr},
    {"nigeria", nullptr, nullptr},
}};

// "unitedKingdom" -> "United Kingdom": capital first letter, a blank before each inner capital.
QString displayNameFrom(const QString &name) {
  QString out;
  out.reserve(name.size() + 4);
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (i == 0) {
      out.append(c.toUpper());
    } else {
      // A blank goes in only before an inner capital, and letters keep their case: "newZealand"
      // gives "New Zealand".
      if (c.isUpper()) out.append(QLatin1Char(' '));
      out.append(c);
    }
  }
  return out;
}

// Parallel arrays indexed by enumerator value, plus every value in order for all().
struct Table {
  QList<VlessLocationNew> values;
  std::array<QString, VlessLocations::kCount> names;
  std::array<QString, VlessLocations::kCount> display;
  std::array<QString, VlessLocations::kCount> lower;
  std::array<QString, VlessLocations::kCount> files;

  Table() {
    for (int i = 0; i < VlessLocations::kCount; ++i) {
      const Entry &e = kEntries[i];
      values.append(static_cast<VlessLocationNew>(i));
      names[i] = QString::fromLatin1(e.name);
      display[i] = e.displayName ? QString::fromLatin1(e.displayName) : displayNameFrom(names[i]);
      // The lower-cased display names that titles are matched against.
      lower[i] = display[i].toLower();
      // The file name is the display name without blanks unless overridden: "United Kingdom" gives
      // "UnitedKingdom", and malta gives "MaltaFix".
      files[i] = e.fileName ? QString::fromLatin1(e.fileName) : QString(display[i]).remove(QLatin1Char(' '));
    }
  }
};

const Table &table() {
  // A function-local static, built on the first call with thread-safe initialisation and kept
  // until the program exits. References returned by all() and lowerLocation() therefore stay
  // valid.
  static const Table t;
  return t;
}

}  // namespace

namespace VlessLocations {

const QList<VlessLocationNew> &all() { return table().values; }

int index(VlessLocationNew value) { return static_cast<int>(value); }

QString name(VlessLocationNew value) { return table().names[index(value)]; }

QString location(VlessLocationNew value) { return table().display[index(value)]; }

const QString &lowerLocation(VlessLocationNew value) { return table().lower[index(value)]; }

QString flagImage(VlessLocationNew value) {
  // Example: unitedKingdom gives "assets/flags/UnitedKingdom.webp".
  return QStringLiteral("assets/flags/") + table().files[index(value)] + QStringLiteral(".webp");
}

QString circleFlagImage(VlessLocationNew value) {
  return QStringLiteral("assets/flags_circle/") + table().files[index(value)] + QStringLiteral(".webp");
}

std::optional<VlessLocationNew> fromLocation(const QString &displayName) {
  const Table &t = table();
  // An exact, case-sensitive comparison over all display names, so "united kingdom" finds nothing.
  // A stored form must use the display name exactly as location() gives it.
  for (int i = 0; i < kCount; ++i) {
    if (t.display[i] == displayName) return static_cast<VlessLocationNew>(i);
  }
  return std::nullopt;
}

}  // namespace VlessLocations
