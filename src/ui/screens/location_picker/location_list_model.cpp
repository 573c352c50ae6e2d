#include "ui/screens/location_picker/location_list_model.h"

#include "app/locale_custom.h"
#include "keys/vless_static_new.h"

LocationListModel::LocationListModel(QObject *parent) : QAbstractListModel(parent) {}

void LocationListModel::setKey(VpnKeyPtr key) {
  _key = std::move(key);
  _entryIndex.clear();
  if (_key) {
    const QList<VlessStaticNew> &entries = _key->vlessStatics;
    _entryIndex.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) _entryIndex.insert(entries[i].tag, i);
  }
  if (_search) {
    QStringList kept;
    for (const QString &tag : *_search)
      if (_entryIndex.contains(tag)) kept << tag;
    _search = std::move(kept);
  }
  applyRows(wantedRows());
}

void LocationListModel::setSearchResults(std::optional<QStringList> tags) {
  _search = std::move(tags);
  applyRows(wantedRows());
}

QList<std::optional<QString>> LocationListModel::wantedRows() const {
  QList<std::optional<QString>> rows;
  if (_search) {
    rows.reserve(_search->size());
    for (const QString &tag : *_search) rows << tag;
    return rows;
  }
  rows << std::nullopt;
  if (_key) {
    rows.reserve(_key->vlessStatics.size() + 1);
    // Read through a const list: a list shared with a worker (a sort) would otherwise be copied.
    for (const VlessStaticNew &entry : std::as_const(_key->vlessStatics)) rows << entry.tag;
  }
  return rows;
}

void LocationListModel::applyRows(QList<std::optional<QString>> rows) {
  if (rows == _rows) {
    // Same rows in the same order: pings, pins and the balancer's pick may have changed.
    if (!_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1));
    return;
  }
  if (rows.size() != _rows.size()) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  // A new order of the same number of rows: the views keep their current row by its tag.
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  QList<std::optional<QString>> tagsBefore;
  tagsBefore.reserve(before.size());
  for (const QModelIndex &index : before) tagsBefore << _rows.value(index.row());
  _rows = std::move(rows);
  QModelIndexList after;
  after.reserve(before.size());
  for (int i = 0; i < before.size(); ++i) {
    const int row = rowOf(tagsBefore[i]);
    after << (row >= 0 ? index(row) : QModelIndex());
  }
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int LocationListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant LocationListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      const LocationRow shown = row(index.row());
      return shown.isAutomatic() ? shown.text + QStringLiteral(" (auto)") : shown.text;
    }
    case Qt::AccessibleDescriptionRole:
      return description(row(index.row()));
    case Qt::CheckStateRole:
      return row(index.row()).isActive ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

QString LocationListModel::description(const LocationRow &shown) const {
  if (!_texts) return {};
  if (shown.isAutomatic()) return _texts->text(QStringLiteral("a11yAutoLocation"));
  if (!shown.ping) return _texts->text(QStringLiteral("a11yPingMeasuring"));
  if (*shown.ping == VlessStaticNew::kNoAnswer) return _texts->text(QStringLiteral("a11yPingNoAnswer"));
  return _texts->text(QStringLiteral("a11yPing")).arg(*shown.ping);
}

const VlessStaticNew *LocationListModel::entryOf(const QString &tag) const {
  if (!_key) return nullptr;
  // Read through a const list: a list shared with a worker (a sort) would otherwise be copied.
  const QList<VlessStaticNew> &entries = _key->vlessStatics;
  const int at = _entryIndex.value(tag, -1);
  if (at >= 0 && at < entries.size() && entries[at].tag == tag) return &entries[at];
  // The list was sorted since it was read; the notification that follows re-reads it.
  return _key->entryWithTag(std::optional<QString>(tag));
}

LocationRow LocationListModel::row(int index) const {
  const std::optional<QString> tag = tagAt(index);
  if (!tag) return LocationRow::of(_key.get(), nullptr);
  const VlessStaticNew *entry = entryOf(*tag);
  if (!entry) {
    // The entry left the key; its row goes at the next reading.
    LocationRow gone = LocationRow::of(nullptr, nullptr);
    gone.tag = tag;
    return gone;
  }
  return LocationRow::of(_key.get(), entry);
}

std::optional<QString> LocationListModel::tagAt(int index) const {
  if (index < 0 || index >= _rows.size()) return std::nullopt;
  return _rows[index];
}

int LocationListModel::rowOf(const std::optional<QString> &tag) const { return int(_rows.indexOf(tag)); }
