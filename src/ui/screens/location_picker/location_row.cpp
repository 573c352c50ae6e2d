#include "ui/screens/location_picker/location_row.h"

LocationRow LocationRow::of(const VpnKeyNew *key, const VlessStaticNew *entry) {
  LocationRow row;
  if (entry) {
    row.tag = entry->tag;
    row.ping = entry->ping;
  }
  row.text = kNotAvailable;
  if (!key) return row;
  // A key of one entry has nothing to choose between: both of its rows are the active one.
  if (key->vlessStatics.size() == 1) {
    row.isActive = true;
  } else if (entry) {
    // The pinned tag compared as it is: finding the pinned entry walks the key's list, for every row
    // painted.
    row.isActive = key->currentTag && *key->currentTag == entry->tag;
  } else {
    row.isActive = !key->currentVlessStatic();
  }
  const VlessStaticNew *shown = entry ? entry : key->balancerVlessStatic();
  if (!shown) return row;
  row.text = shown->title;
  row.tags = shown->tags;
  if (shown->location) row.flagPath = VlessLocations::flagImage(*shown->location);
  return row;
}

LocationRow::Flag LocationRow::flag() const {
  if (isOptimal()) return Flag::speed;
  return flagPath ? Flag::picture : Flag::globe;
}

QString LocationRow::tagsLine() const { return tags.join(QStringLiteral(", ")) + QStringLiteral("     "); }
