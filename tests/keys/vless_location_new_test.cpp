/*
 * Checks the VlessLocations table. The first test takes sample entries and checks each one's
 * index, name and display text, plus two flag paths built from a file stem that can differ from
 * the display text. The stem drops spaces and can carry a suffix, as with malta. The second test
 * walks every entry. It checks positions and the round trip from display text, and that no entry's
 * lowercase text lies inside another's.
 */
#include "keys/vless_location_new.h"

#include <gtest/gtest.h>

using namespace VlessLocations;

TEST(VlessLocationNew, DisplayNamesAndFlagPaths) {
  struct Case {
    VlessLocationNew value;
    int index;
    const char *name;
    const char *display;
    const char *file;
  };
  const Case cases[] = {
      {VlessLocationNew::russia, 0, "russia", "Russia", "Russia"},
      {VlessLocationNew::usa, 2, "usa", "USA", "USA"},
      {VlessLocationNew::unitedKingdom, 25, "unitedKingdom", "United Kingdom", "UnitedKingdom"},
      {VlessLocationNew::hongKong, 27, "hongKong", "Hong Kong", "HongKong"},
      {VlessLocationNew::uae, 51, "uae", "UAE", "UAE"},
      {VlessLocationNew::southAfrica, 57, "southAfrica", "South Africa", "SouthAfrica"},
      {VlessLocationNew::czechRepublic, 63, "czechRepublic", "Czech", "Czech"},
      {VlessLocationNew::malta, 70, "malta", "Malta", "MaltaFix"},
      {VlessLocationNew::sanMarino, 79, "sanMarino", "San Marino", "SanMarino"},
      {VlessLocationNew::bosniaAndHerzegovina, 83, "bosniaAndHerzegovina", "Bosnia and Herzegovina",
       "BosniaandHerzegovina"},
      {VlessLocationNew::nigeria, 85, "nigeria", "Nigeria", "Nigeria"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index(c.value), c.index);
    EXPECT_EQ(name(c.value), QString::fromUtf8(c.name));
    EXPECT_EQ(location(c.value), QString::fromUtf8(c.display));
    // Both flag paths share one stem: "MaltaFix" gives assets/flags/MaltaFix.webp and
    // assets/flags_circle/MaltaFix.webp, while the display text stays "Malta".
    EXPECT_EQ(flagImage(c.value), QStringLiteral("assets/flags/") + QString::fromUtf8(c.file) + QStringLiteral(".webp"));
    EXPECT_EQ(circleFlagImage(c.value),
              QStringLiteral("assets/flags_circle/") + QString::fromUtf8(c.file) + QStringLiteral(".webp"));
  }
}

TEST(VlessLocationNew, TableIsCompleteOrderedAndUnambiguous) {
  ASSERT_EQ(all().size(), kCount);
  // The size is pinned, so adding or removing a location means updating this number along with the
  // table.
  ASSERT_EQ(kCount, 86);
  for (int i = 0; i < kCount; ++i) {
    const VlessLocationNew value = all().at(i);
    EXPECT_EQ(index(value), i);
    // fromLocation must give back the same value for every display text, so no two entries may
    // share one.
    EXPECT_EQ(fromLocation(location(value)), value);
    // Titles are matched by substring, so no name may hide inside another.
    for (VlessLocationNew other : all()) {
      if (other != value) {
        EXPECT_FALSE(lowerLocation(other).contains(lowerLocation(value)))
            << location(value).toStdString() << " in " << location(other).toStdString();
      }
    }
  }
  // The lowercase form of a real display text is not found, so fromLocation matches the exact
  // text; unknown text gives none.
  EXPECT_FALSE(fromLocation(QStringLiteral("united kingdom")));
  EXPECT_FALSE(fromLocation(QStringLiteral("Atlantis")));
}
