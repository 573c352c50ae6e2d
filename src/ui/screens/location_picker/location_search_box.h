#pragma once

#include "ui/kit/framed_field.h"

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

// The search box of the location picker: the kit's framed field, white and sunken to its edges, with
// the magnifying glass before the field. The box takes the focus itself when the user ends an edit
// with Enter, so the caret goes away and the dotted frame stays; the frame shows while the box or its
// field has the focus.
class LocationSearchBox : public FramedField {
  Q_OBJECT
 public:
  static constexpr int kHeight = 50;
  static constexpr int kInnerMargin = 10;
  static constexpr int kGlassWidth = 20;
  static constexpr int kGlassGap = 10;
  static constexpr qreal kFrameSpacing = 12;

  explicit LocationSearchBox(QWidget *parent = nullptr);

  LocationSearchField *field() const { return _searchField; }

 Q_SIGNALS:
  void textChanged(const QString &text);

 private:
  LocationSearchBox(LocationSearchField *field, QWidget *parent);

  LocationSearchField *_searchField;
};
