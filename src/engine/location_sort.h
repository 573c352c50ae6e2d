#pragma once

#include "base/vless_sort_type.h"
#include "keys/vless_static_new.h"

#include <QList>

// Orders a key's entries for the location picker (and for the stored key): the service's optimal
// entries first; then by title (code units, so letter case counts and Cyrillic follows Latin), or by
// ping class — measured (fastest first), not measured, unreachable.
void sortLocations(QList<VlessStaticNew> &entries, VlessSortType type);

// The same in two steps, so that the comparing (which grows with the key) can run on a worker over a
// copy of the list: the order, as the index of the entry that goes to each place...
QList<qsizetype> locationOrder(const QList<VlessStaticNew> &entries, VlessSortType type);
// ...and the entries put in that order (an order worked out over this very list).
void applyLocationOrder(QList<VlessStaticNew> &entries, const QList<qsizetype> &order);
