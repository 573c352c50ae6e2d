#pragma once

#include "base/vless_sort_type.h"
#include "keys/vless_static_new.h"

#include <QList>

// Orders a key's entries for the location picker (and for the stored key): the service's optimal
// entries first; then by title (code units, so letter case counts and Cyrillic follows Latin), or by
// ping class — measured (fastest first), not measured, unreachable.
void sortLocations(QList<VlessStaticNew> &entries, VlessSortType type);
