#pragma once

#include <QColor>
#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

// The kit's one text field: a one-line field on a white, sunken ground inside a frame that takes the
// focus on its own, for keyboard and remote control. Enter or Select on the frame moves into the
// field after a short pause, and the field's done action (Enter) gives the focus back to the frame,
// so the caret goes and the dotted frame stays. A press anywhere on the frame means typing. A widget
// may sit before the field (the search's magnifying glass) and one at its end (a status icon).
// How it looks and where Tab goes is its Look.
class FramedField : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kEntryDelay{100};

  struct Look {
    int height = 48;
    // The white ground lies this far inside the frame's edges.
    int groundInset = 4;
    // Around the field and its companions, and between them.
    QMargins padding{12, 6, 12, 6};
    int spacing = 8;
    qreal frameSpacing = 0;
    // A second dotted frame inside the ground while the field has the focus; none shows the
    // frame's own for either.
    std::optional<qreal> fieldFrameSpacing = 6;
    // Tab reaches the frame before the field; otherwise only the field is on Tab's way.
    bool frameOnTab = true;
  };
  // The key editor's fields.
  static Look editorLook() { return {}; }

  // `name` names the field for assistive technology; the frame is known as `name` + " frame". A
  // `field` of the caller's own is taken over as it is; otherwise the frame makes a plain one in the
  // field text style.
  explicit FramedField(const QString &name, std::chrono::milliseconds entryDelay = kEntryDelay,
                       QWidget *parent = nullptr);
  FramedField(const QString &name, const Look &look, QLineEdit *field,
              std::chrono::milliseconds entryDelay = kEntryDelay, QWidget *parent = nullptr);

  const Look &look() const { return _look; }
  QLineEdit *field() const { return _field; }
  // Shown before the field; the frame takes it over.
  void setLeading(QWidget *leading);
  // Shown at the end of the field, inside the ground; the frame takes it over.
  void setTrailing(QWidget *trailing);

  // The hint shown while the field is empty.
  void setHint(const QString &text, const QColor &color);
  QString hint() const { return _field->placeholderText(); }
  QColor hintColor() const { return _hintColor; }

  bool frameHasFocus() const { return hasFocus(); }
  bool fieldHasFocus() const { return _field->hasFocus(); }
  // The frame or its field has the focus.
  bool isFramed() const { return hasFocus() || _field->hasFocus(); }

  QSize sizeHint() const override { return {200, _look.height}; }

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

  const Look _look;
  QLineEdit *_field;
  QPointer<QWidget> _leading;
  QPointer<QWidget> _trailing;
  QColor _hintColor;
  const std::chrono::milliseconds _entryDelay;
};
