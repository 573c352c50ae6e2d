#pragma once

#include <QLineEdit>
#include <QWidget>

// The one-line text field of the location search: no frame, the hint drawn in its own lighter style
// while the field is empty, at most kMaxLength characters (a longer paste is cut).
class LocationSearchField : public QLineEdit {
  Q_OBJECT
 public:
  static inline const QString kHint = QStringLiteral("search...");
  // More than any place's name needs: the scoring of each keystroke grows with the query's length.
  static constexpr int kMaxLength = 100;

  explicit LocationSearchField(QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// The search box of the location picker: white and sunken, the magnifying glass, then the field.
// The box takes the focus itself when the user ends an edit with Enter, so the caret goes away and
// the dotted frame stays; the frame shows while the box or its field has the focus.
class LocationSearchBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 50;
  static constexpr int kInnerMargin = 10;
  static constexpr int kGlassWidth = 20;
  static constexpr int kGlassGap = 10;
  static constexpr qreal kFrameSpacing = 12;

  explicit LocationSearchBox(QWidget *parent = nullptr);

  LocationSearchField *field() const { return _field; }
  // The box or its field has the focus: the dotted frame is drawn.
  bool isFramed() const;

 Q_SIGNALS:
  void textChanged(const QString &text);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  LocationSearchField *_field;
};
