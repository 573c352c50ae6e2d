#pragma once

#include "ui/kit/metrics.h"
#include "base/vless_sort_type.h"
#include "keys/vpn_key_new.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/screens/location_picker/location_animation.h"
#include "ui/dialogs/form_dialog.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ConnectionProvider;
class LocationListModel;
class LocationListView;
class LocationSearchBox;
class MyButtonB;
class MySortButton;
class QVBoxLayout;

// The location picker of the connected key: a dialog frame as tall as the window lets it be (over the
// card's black backdrop at 50 % and its own veil at 65 %, neither of which closes it) with the title
// strip "location.exe", the search box with the sort toggle, the sort panel while it is open, and the
// list of locations. Choosing a row pins the connection to that entry, or the automatic row returns it
// to the balancer's own choice, and closes the picker. It follows every notification of the connection and closes when the connection of its key ends.
class ChangeLocationDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("location.exe");
  static inline const QString kIcon = QStringLiteral("assets/world.png");
  static inline const QString kSortPicture = QStringLiteral("assets/sort.webp");
  static constexpr int kVerticalMargin = 40;
  static constexpr int kSearchSideMargin = 10;
  static constexpr int kSearchVerticalMargin = 15;
  static constexpr int kSearchVerticalMarginWide = 8;  // in a window wider than tall
  static constexpr int kSortToggleSize = 50;
  static constexpr int kSortPanelMargin = 10;

  ChangeLocationDialog(AppState &appState, ConnectionProvider &connection, VpnKeyPtr key,
                       LocationPickerTiming timing = {}, QWidget *parent = nullptr);
  ~ChangeLocationDialog() override;
  static OverlayHost::Options options();

  const VpnKeyPtr &key() const { return _key; }
  LocationSearchBox *searchBox() const { return _searchBox; }
  MyButtonB *sortToggle() const { return _sortToggle; }
  MySortButton *sortButton(VlessSortType type) const;
  bool isSortPanelOpen() const { return _isSortPanelOpen; }
  LocationListView *list() const { return _list; }
  LocationListModel *model() const { return _model; }

  // Orders the entries by how well their titles match `text`; the empty text ends the search. A key
  // of at least kSearchAtOnceLimit entries (or as set) or kSearchAtOnceCharacters of titles, or a
  // query longer than kQuickScoreLength over titles as long, shows the order a moment later: it is
  // found off the UI thread, and only the last search's order is shown.
  void searchLocation(const QString &text);
  static constexpr qsizetype kSearchAtOnceLimit = 10000;
  static constexpr qsizetype kSearchAtOnceCharacters = 200000;
  static constexpr qsizetype kQuickScoreLength = 64;
  void setSearchAtOnceLimit(qsizetype entries) { _searchAtOnceLimit = entries; }
  // Chooses the row: the connection is told without waiting, and the picker closes.
  void choose(int row);

 protected:
  // The search row's margins follow the window's shape: when the picker is placed and whenever the
  // window changes (a wider window may leave the picker's own size as it was).
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Once the first frame is laid out, the active row takes the focus and comes into view.
  void shown() override;

 private:
  void refresh() override;
  static bool isQuickToScore(const QString &text, const QList<VlessStaticNew> &entries);
  // The tags of `entries` in search order; nullopt when the search could not be done.
  static std::optional<QStringList> matchingTags(const QString &text, const QList<VlessStaticNew> &entries);
  // Runs the waiting search on a worker, then the one that came meanwhile, until none waits.
  QCoro::Task<> _searchOffThread();
  void _showSearch(std::optional<QStringList> tags);
  bool connectionEnded() const;
  void toggleSortPanel();
  void updateSearchMargins();
  QString localized(const char *key) const;

  AppState &_appState;
  ConnectionProvider &_connection;
  const VpnKeyPtr _key;
  bool _isSortPanelOpen = false;
  quint64 _searches = 0;
  struct PendingSearch {
    QString text;
    QList<VlessStaticNew> entries;
    quint64 search;
  };
  std::optional<PendingSearch> _waitingSearch;
  bool _isSearching = false;
  qsizetype _searchAtOnceLimit = kSearchAtOnceLimit;
  QWidget *_searchRow;
  LocationSearchBox *_searchBox;
  MyButtonB *_sortToggle;
  QWidget *_sortPanel;
  MySortButton *_byAlphabet;
  MySortButton *_byPing;
  LocationListModel *_model;
  LocationListView *_list;
};
