#pragma once

#include "ui/kit/metrics.h"
#include "ui/kit/sliding_stack.h"
#include "ui/shell/screen.h"

#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class BottomBar;
class FirewallRules;
class MyButtonB;
class Screens;
class VpnTab;

// The content of the main window: the header with the title, the settings and add buttons; the
// tab area (the VPN tab, kept alive while the About tab shows, and the About tab) driven by
// AppState's tab; and the bottom bar with the tab buttons. After its first frame it makes the
// firewall rules of the cores afresh.
class MainPage : public Screen {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = Metrics::pageBarHeight;
  static constexpr int kHeaderMargin = 15;
  static constexpr int kLogoSide = 40;

  // Makes the second tab's page; it is called when that tab first shows, so the first frame does
  // not wait for it. None, or one that makes nothing, leaves the tab empty.
  using TabMaker = std::function<std::unique_ptr<QWidget>()>;

  MainPage(Screens &screens, AppState &appState, TabMaker aboutTab, QWidget *parent = nullptr);
  ~MainPage() override;

  VpnTab *vpnTab() const { return _vpnTab; }
  SlidingStack *tabs() const { return _tabs; }
  BottomBar *bottomBar() const { return _bottomBar; }
  MyButtonB *settingsButton() const { return _settingsButton; }
  MyButtonB *addButton() const { return _addButton; }
  // Whether the routine after the first frame has run.
  bool firewallRulesHandled() const { return _firewallHandled; }

  void refresh() override;

 Q_SIGNALS:
  // The firewall routine has run (after the first frame).
  void firewallRulesDone();

 protected:
  void shown() override;

 private:
  QWidget *buildHeader();
  void handleFirewallRules();

  Screens &_screens;
  AppState &_appState;
  MyButtonB *_settingsButton = nullptr;
  MyButtonB *_addButton = nullptr;
  SlidingStack *_tabs;
  VpnTab *_vpnTab;
  BottomBar *_bottomBar;
  TabMaker _makeAboutTab;
  bool _firewallHandled = false;
};
