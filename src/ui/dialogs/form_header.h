#pragma once

#include "ui/kit/metrics.h"

#include <QString>
#include <QWidget>

class ElidedLabel;
class MyButtonC;
class QLabel;

// The title strip of a dialog (and of the no-keys panel): 36 high in the title colour, with an
// optional icon, the title on one line cut with an ellipsis, and an optional close mark at the right.
class FormHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = Metrics::titleStripHeight;
  static constexpr int kLeftInset = 5;
  static constexpr int kIconGap = 10;
  // Kept free at the right of the row, with and without the close mark.
  static constexpr int kCloseReserve = 40;
  static constexpr int kPlainReserve = 10;
  static constexpr int kCloseInset = 3;
  static inline const QString kCloseIcon = QStringLiteral("assets/close.webp");

  // `icon`: an asset path, or empty for none. `closeName` names the close mark for assistive
  // technology.
  FormHeader(const QString &title, const QString &icon, int iconHeight, bool showCloseButton, bool centerTitle,
             const QString &closeName = QString(), QWidget *parent = nullptr);

  QString title() const;
  void setTitle(const QString &title);
  ElidedLabel *titleLabel() const { return _title; }
  // Null without a close mark.
  MyButtonC *closeButton() const { return _close; }

 Q_SIGNALS:
  // The close mark was pressed.
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  ElidedLabel *_title;
  QLabel *_icon = nullptr;
  MyButtonC *_close = nullptr;
};
