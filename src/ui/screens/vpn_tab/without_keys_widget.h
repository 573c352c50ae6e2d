#pragma once

#include "ui/shell/view_context.h"

#include <QWidget>

class MyButton;
class MyButtonB;
class QLabel;
class RefreshGate;

// The panel the VPN tab shows while no key is stored: a short word on the service and the three
// ways to a first key (take it over by QR code, enter it, buy one).
class WithoutKeysWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaximumWidth = 600;
  static constexpr int kTextMaximumWidth = 313;
  static constexpr int kButtonsMaximumWidth = 390;
  static inline const QString kTitle = QStringLiteral("key.exe");

  explicit WithoutKeysWidget(ViewContext &context, QWidget *parent = nullptr);

  void refresh();

  // As wide as the place allows, up to the maximum.
  QSize sizeHint() const override { return {kMaximumWidth, QWidget::sizeHint().height()}; }

 private:
  ViewContext &_context;
  RefreshGate *_gate;
  QLabel *_description;
  MyButtonB *_qrButton;
  MyButton *_enterKeyButton;
  MyButton *_buyButton;
};
