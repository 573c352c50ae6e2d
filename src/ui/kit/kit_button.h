#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPoint>

#include <optional>

// The base of every push control of the kit. The control's action is the clicked() signal.
//
// - The pointer entering gives the control the focus and leaving takes it away, so the dotted
//   focus frame follows the pointer as well as the keyboard; the cursor is the clicking hand.
// - Pointer down shows the sunken bevel; pointer up shows the raised one, then clicks. When the
//   pointer is dragged instead (out of the control, or further than the platform's drag distance)
//   the control stays sunken until the button is released and does not click.
// - Enter, Return and Space click once, then give the focus up (unless the control keeps it).
// - Painted in this order: the face colour, the content (paintContent), the bevel by isSunken(),
//   the dotted frame by hasFocus() round focusFrameRect(). Nothing animates between states.
// - A choice (one of several, like a radio row or a tab) is checkable so assistive technology hears
//   which one is chosen, but a click never toggles it: the holder's state sets it with setChecked().
// - Accessible as a push button named by accessibleName(), with a press action that clicks.
class KitButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit KitButton(QWidget *parent = nullptr);

  std::optional<QColor> faceColor() const { return _faceColor; }
  // The colour the face is filled with first; none leaves the ground showing through.
  void setFaceColor(std::optional<QColor> color);

  // Whether pointer and keys may press the control now (false while it shows that it is busy).
  bool acceptsTaps() const { return _acceptsTaps; }
  // Whether the control draws its pressed look now.
  bool isSunken() const {
    return (isDown() && _pressedLook && _acceptsTaps) || (_sunkenWhenChecked && isChecked());
  }
  // Distance of the focus frame from the edges, doubled.
  qreal frameSpacing() const { return _frameSpacing; }

  // Runs the action as an activation from outside (an accessibility client) would: a click, unless
  // the control does not accept taps now. Leaves the focus alone.
  void activate();

 protected:
  virtual void paintContent(QPainter &painter);
  // Where the dotted focus frame goes round (the whole control unless told).
  virtual QRectF focusFrameRect() const { return rect(); }

  // Makes the control a choice (see above), checked or not.
  void setChoice(bool checked);
  // A chosen control looks pressed and shows no focus frame: it is marked already.
  void setSunkenWhenChecked(bool sunken) { _sunkenWhenChecked = sunken; }

  void setFrameSpacing(qreal spacing);
  void setBevel(bool bevel);
  void setPressedLook(bool pressedLook);
  // A tile draws its focus frame under the content rather than over it.
  void setFrameUnderContent(bool under);
  // A tile keeps the focus after a key has activated it.
  void setKeepsFocusOnKey(bool keeps) { _keepsFocusOnKey = keeps; }
  void setAcceptsTaps(bool accepts);

  // A click never checks a kit control: what is chosen (a tab, a setting, an order) is the holder's,
  // and a checkable control shows it through setChecked(), which assistive technology reads.
  void nextCheckState() override {}

  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  static bool isActivationKey(int key);
  void pointerEntered();
  void pointerLeft();

  std::optional<QColor> _faceColor;
  qreal _frameSpacing = 0;
  bool _bevel = true;
  bool _pressedLook = true;
  bool _frameUnderContent = false;
  bool _sunkenWhenChecked = false;
  bool _keepsFocusOnKey = false;
  bool _acceptsTaps = true;
  // The pointer is over the control, as far as the control knows.
  bool _pointerInside = false;
  // The pointer went down on the control and has not come up yet.
  bool _pointerDown = false;
  // That press became a drag: it ends without a click.
  bool _dragging = false;
  QPoint _pressPosition;
  // The focus is leaving because the held pointer left: the control stays down.
  bool _keepDownOnFocusOut = false;
};
