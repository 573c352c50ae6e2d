#include "engine/location_sort.h"

#include <algorithm>

namespace {

// 0 measured, 1 not measured, 2 unreachable.
int pingClass(const VlessStaticNew &entry) {
  if (!entry.ping) return 1;
  return *entry.ping == VlessStaticNew::kNoAnswer ? 2 : 0;
}

}  // namespace

QList<qsizetype> locationOrder(const QList<VlessStaticNew> &entries, VlessSortType type) {
  // The optimal test reads titles and tags; work it out once per entry, not once per comparison.
  QList<std::pair<bool, qsizetype>> keys;
  keys.reserve(entries.size());
  for (qsizetype i = 0; i < entries.size(); ++i) keys.append({entries.at(i).isOptimal(), i});
  auto less = [&](const std::pair<bool, qsizetype> &a, const std::pair<bool, qsizetype> &b) {
    if (a.first != b.first) return a.first;
    const VlessStaticNew &x = entries.at(a.second);
    const VlessStaticNew &y = entries.at(b.second);
    if (type == VlessSortType::byAlphabet) return x.title < y.title;
    const int cx = pingClass(x);
    const int cy = pingClass(y);
    if (cx != cy) return cx < cy;
    return cx == 0 && *x.ping < *y.ping;
  };
  std::stable_sort(keys.begin(), keys.end(), less);
  QList<qsizetype> order;
  order.reserve(keys.size());
  for (const auto &key : keys) order.append(key.second);
  return order;
}

void applyLocationOrder(QList<VlessStaticNew> &entries, const QList<qsizetype> &order) {
  Q_ASSERT(order.size() == entries.size());
  QList<VlessStaticNew> sorted;
  sorted.reserve(entries.size());
  if (entries.isDetached()) {
    for (const qsizetype from : order) sorted.append(std::move(entries[from]));
  } else {
    // Shared (a search under way holds the list, say): copies, which share their texts with the
    // held list. Moving would first copy the whole list to detach it, then move every entry again.
    const QList<VlessStaticNew> &held = entries;
    for (const qsizetype from : order) sorted.append(held[from]);
  }
  entries = std::move(sorted);
}

void sortLocations(QList<VlessStaticNew> &entries, VlessSortType type) {
  applyLocationOrder(entries, locationOrder(entries, type));
}
