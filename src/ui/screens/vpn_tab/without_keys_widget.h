#pragma once

#include "ui/kit/metrics.h"
#include "ui/shell/url_opener.h"

#include <QWidget>

class AppState;
class LinksProvider;
class MyButton;
class MyButtonB;
class QLabel;
class RefreshGate;
class Screens;

// The panel the VPN tab shows while no key is stored: a short word on the service and the three
// ways to a first key (take it over by QR code, enter it, buy one).
class WithoutKeysWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaximumWidth = Metrics::columnMaximumWidth;
  static constexpr int kTextMaximumWidth = 313;
  static constexpr int kButtonsMaximumWidth = 390;
  static inline const QString kTitle = QStringLiteral("key.exe");

  WithoutKeysWidget(Screens &screens, AppState &appState, LinksProvider &links, UrlOpener openUrl,
                    QWidget *parent = nullptr);

  void refresh();

  // As wide as the place allows, up to the maximum.
  QSize sizeHint() const override { return {kMaximumWidth, QWidget::sizeHint().height()}; }

 private:
  Screens &_screens;
  AppState &_appState;
  LinksProvider &_links;
  UrlOpener _openUrl;
  RefreshGate *_gate;
  QLabel *_description;
  MyButtonB *_qrButton;
  MyButton *_enterKeyButton;
  MyButton *_buyButton;
};
