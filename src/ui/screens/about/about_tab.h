#pragma once

#include "ui/shell/url_opener.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <array>

class AppState;
class LinksProvider;
class MyLabel;
class QVBoxLayout;
class RefreshGate;

// The About tab: seven tiles, each opening one of the service's links with the desktop's handler.
// The link is read from LinksProvider when the tile is pressed. At least 500 units wide it lays the
// tiles in two rows (four, then three), narrower in four (two, two, two, then the last one alone);
// the rows are centred with 16 units above and below them, and the tab scrolls when the window is
// too low. A tile in a row of several takes an equal share of it and wraps its caption there; the
// lone last tile is as wide as its caption needs. Captions follow the language (AppState::changed).
class AboutTab : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kTwoRowWidth = 500;
  static constexpr int kStackSpace = 16;

  struct Entry {
    QString captionKey;
    QString icon;
    QString (LinksProvider::*link)() const;
  };
  // The tiles in their order.
  static const std::array<Entry, 7> &entries();

  AboutTab(AppState &appState, LinksProvider &links, UrlOpener openUrl, QWidget *parent = nullptr);

  const QList<MyLabel *> &tiles() const { return _tiles; }
  // The number of rows the tiles are laid in now (2 or 4).
  int rowCount() const { return _rowCount; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void refresh();
  void layRows(int rowCount);
  static void setTilePolicy(MyLabel *tile, QSizePolicy::Policy horizontal);
  void openEntry(int index);

  AppState &_appState;
  LinksProvider &_links;
  UrlOpener _openUrl;
  RefreshGate *_gate;
  QWidget *_stack;
  QVBoxLayout *_rows;
  QList<MyLabel *> _tiles;
  int _rowCount = 0;
};
