#pragma once

#include "ui/kit/kit_button.h"
#include "ui/kit/palette.h"
#include "ui/kit/spinner.h"

#include <QPointer>
#include <QString>

// The wide captioned button: 40 high, 0.85 of the window's width (313 to 390) or the full width of
// its place; a face colour, an optional leading control before the caption, and a busy state that
// shows only a spinner and ignores presses and keys (hovering still gives it the focus).
class MyButton : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;
  static constexpr qreal kWidthShare = 0.85;
  static constexpr int kMinimumWidth = 313;
  static constexpr int kMaximumWidth = 390;
  static constexpr int kVerticalPadding = 8;
  static constexpr int kSpinnerSide = 24;
  static constexpr qreal kSpinnerStroke = 3;
  static constexpr qreal kFrameSpacing = 12;

  explicit MyButton(const QString &caption, const QColor &faceColor = Palette::face, QWidget *parent = nullptr);

  QString caption() const { return _caption; }
  void setCaption(const QString &caption);
  bool isLoading() const { return _loading; }
  void setLoading(bool loading);
  bool isFullWidth() const { return _fullWidth; }
  void setFullWidth(bool fullWidth);
  // Shown before the caption, vertically centred; the button takes it over. Null removes it.
  void setLeading(QWidget *leading);
  QWidget *leading() const { return _leading; }
  const SpinnerAnimation &spinner() const { return _spinner; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintContent(QPainter &painter) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void watchWindow();
  void layoutRow();
  void updateSpinner();
  QRect spinnerRect() const;

  QString _caption;
  bool _loading = false;
  bool _fullWidth = false;
  QPointer<QWidget> _leading;
  QPointer<QWidget> _watchedWindow;
  SpinnerAnimation _spinner;
  // Where the caption goes, set by layoutRow().
  QRect _captionRect;
};
