#pragma once

#include "ui/kit/metrics.h"
#include "ui/screens/main/main_page.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppHolders;
class MainPage;
class OverlayLayer;
class RefreshGate;
class Screens;

// The root of the window's views: the main page as the window's home page, and the blocking layers
// it lays over the whole window while the holders say so, from bottom to top:
// - while a connection is being made, ended or switched: a dark veil with a spinner and the state's
//   text, which takes every pointer and key event;
// - while the running build is forbidden: the warning that cannot be dismissed, whose update button
//   opens the update dialog over it;
// - while the key store migrates keys of the older stored form: a dark veil with a spinner.
class RootView : public QObject {
  Q_OBJECT
 public:
  // The layers' places among the window's overlays: a dialog opened later still goes above them.
  enum Level { connectionLevel = 100, forbiddenLevel = 200, migrationLevel = 300 };
  static constexpr qreal kVeilOpacity = Metrics::veilOpacity;
  static constexpr int kSpinnerSide = Metrics::spinnerSide;
  static constexpr int kSpinnerStroke = 4;
  static constexpr int kTextGap = 20;

  // Makes the main page the window's home page; `aboutTab` makes its second tab when it first shows.
  RootView(Screens &screens, MainPage::TabMaker aboutTab, QObject *parent = nullptr);
  ~RootView() override;

  MainPage *mainPage() const;
  OverlayLayer *connectionLayer() const { return _connectionLayer; }
  OverlayLayer *forbiddenLayer() const { return _forbiddenLayer; }
  OverlayLayer *migrationLayer() const { return _migrationLayer; }
  // The text the connection veil shows for the current state.
  QString blockingText() const;
  // What assistive technology calls the spinner of a blocking layer.
  QString busyName() const;

  void refresh();

 private:
  // Opens, re-labels or closes the connection veil for the connection's state.
  void refreshConnectionLayer();
  void openConnectionLayer();
  void openForbiddenLayer();
  void openMigrationLayer();

  Screens &_screens;
  AppHolders &_holders;
  RefreshGate *_gate;
  QPointer<MainPage> _mainPage;
  QPointer<OverlayLayer> _connectionLayer;
  QPointer<OverlayLayer> _forbiddenLayer;
  QPointer<OverlayLayer> _migrationLayer;
};
