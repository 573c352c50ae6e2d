#pragma once


#include <QWidget>

class AppState;
class AppVersionProvider;
class MyButton;
class MyTabBarButton;
class QLabel;
class RefreshGate;
class Screens;

// The main page's bottom bar: the green update button while an optional update is offered, the two
// tab buttons and, over the bar's lower right corner, the version label.
class BottomBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 85;
  static constexpr int kHeightWithUpdate = 125;
  static constexpr int kUpdateButtonHeight = 40;
  static constexpr int kTabSpacing = 15;
  static constexpr QMargins kTabRowMargins{15, 10, 15, 15};
  static constexpr int kVersionRight = 20;
  static constexpr int kVersionBottom = 8;

  BottomBar(Screens &screens, AppState &appState, AppVersionProvider &versions, QWidget *parent = nullptr);

  MyButton *updateButton() const { return _updateButton; }
  MyTabBarButton *tabButton(int index) const;
  QLabel *versionLabel() const { return _version; }

  void refresh();
  // The update button's action: the beta notice first for a beta, the update dialog at once for a
  // stable build, nothing when there is nothing to offer.
  void onUpdatePressed();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void placeVersion();

  Screens &_screens;
  AppState &_appState;
  AppVersionProvider &_versions;
  RefreshGate *_gate;
  MyButton *_updateButton;
  MyTabBarButton *_tabButtons[2];
  QLabel *_version;
};
