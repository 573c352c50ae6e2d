#pragma once

#include "keys/vpn_key_new.h"
#include "ui/screens/location_picker/location_row.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

// The rows of the location picker: the automatic row and one row per entry of the connected key in
// the key's order, or, while a search is active, the entries the search ordered, without the
// automatic row. Rows are known by their entry's tag, so a new order moves the current row along
// with its entry. What a row shows is read from the key when asked (row()).
class LocaleCustom;

class LocationListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit LocationListModel(QObject *parent = nullptr);

  // Re-reads `key` (the connection's current key; may be null): a changed order moves the rows, the
  // same order only repaints them. An active search keeps its order and loses entries that are gone.
  void setKey(VpnKeyPtr key);
  const VpnKeyPtr &key() const { return _key; }
  // The entries' tags in search order, or none to show the key's own order again.
  void setSearchResults(std::optional<QStringList> tags);
  bool hasSearch() const { return _search.has_value(); }
  // The texts the rows' descriptions are told in; none leaves them empty.
  void setTexts(const LocaleCustom *texts) { _texts = texts; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  // For assistive technology: the display role names a row (its title, "(auto)" after the
  // automatic row's), the description role tells its ping (or that the balancer chooses), and the
  // check state is Qt::Checked on the active row.
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  // What row `index` shows now.
  LocationRow row(int index) const;
  // The entry's tag of a row; none for the automatic row.
  std::optional<QString> tagAt(int index) const;
  // The row of the entry with this tag (none: the automatic row), or -1.
  int rowOf(const std::optional<QString> &tag) const;

 private:
  // The rows the model should show now; an empty optional stands for the automatic row.
  QList<std::optional<QString>> wantedRows() const;
  void applyRows(QList<std::optional<QString>> rows);
  const VlessStaticNew *entryOf(const QString &tag) const;

  QString description(const LocationRow &shown) const;

  VpnKeyPtr _key;
  const LocaleCustom *_texts = nullptr;
  std::optional<QStringList> _search;
  QList<std::optional<QString>> _rows;
  // Where each entry stood in the key's list at the last reading; checked before use, since the
  // connection sorts the list in place.
  QHash<QString, int> _entryIndex;
};
