#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <chrono>

// A one-line text field inside a frame that takes the focus on its own, for keyboard and remote
// control: Tab reaches the frame first, Enter or Select on the frame moves into the field after a
// short pause, and the field's done action (Enter) gives the focus back to the frame. Whichever of
// the two has the focus shows the dotted frame: the frame along its edges, the field inside the
// white ground. A widget may sit at the field's end (a status icon).
class FramedField : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;
  // The white ground lies this far inside the frame's edges.
  static constexpr int kGroundInset = 4;
  static constexpr int kTextPadding = 8;
  static constexpr qreal kFrameSpacing = 0;
  static constexpr qreal kFieldFrameSpacing = 6;
  static constexpr int kTextSize = 16;
  static constexpr std::chrono::milliseconds kEntryDelay{100};

  // `name` names the field for assistive technology; the frame is known as `name` + " frame".
  explicit FramedField(const QString &name, std::chrono::milliseconds entryDelay = kEntryDelay,
                       QWidget *parent = nullptr);

  QLineEdit *field() const { return _field; }
  // Shown at the end of the field, inside the ground; the frame takes it over.
  void setTrailing(QWidget *trailing);

  // The hint shown while the field is empty.
  void setHint(const QString &text, const QColor &color);
  QString hint() const { return _field->placeholderText(); }
  QColor hintColor() const { return _hintColor; }

  bool frameHasFocus() const { return hasFocus(); }
  bool fieldHasFocus() const { return _field->hasFocus(); }

  QSize sizeHint() const override { return {200, kHeight}; }

 Q_SIGNALS:
  // The frame or the field gained or lost the focus.
  void focusChanged();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QRect groundRect() const;

  QLineEdit *_field;
  QPointer<QWidget> _trailing;
  QColor _hintColor;
  const std::chrono::milliseconds _entryDelay;
};
