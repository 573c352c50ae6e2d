#include "ui/kit/framed_field.h"

#include "ui/kit/painters.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

FramedField::FramedField(const QString &name, std::chrono::milliseconds entryDelay, QWidget *parent)
    : QWidget(parent), _field(new QLineEdit(this)), _hintColor(Palette::fieldHint), _entryDelay(entryDelay) {
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(kHeight);
  setAccessibleName(name + QStringLiteral(" frame"));
  setCursor(Qt::IBeamCursor);

  _field->setAccessibleName(name);
  _field->setFrame(false);
  _field->setFont(makeTextStyle(kRobotoMonoFamily, kTextSize, 400, Palette::black).font);
  QPalette palette = _field->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Palette::fieldGround);
    palette.setColor(group, QPalette::Text, Palette::black);
    palette.setColor(group, QPalette::PlaceholderText, _hintColor);
  }
  _field->setPalette(palette);
  _field->installEventFilter(this);
  // The field's done action hands the focus back to its frame.
  connect(_field, &QLineEdit::returnPressed, this, [this] { setFocus(Qt::OtherFocusReason); });

  auto *row = new QHBoxLayout(this);
  const int inside = kGroundInset + kTextPadding;
  row->setContentsMargins(inside, kGroundInset + 2, inside, kGroundInset + 2);
  row->setSpacing(kTextPadding);
  row->addWidget(_field, 1);
  setTabOrder(this, _field);
}

void FramedField::setTrailing(QWidget *trailing) {
  if (_trailing) _trailing->deleteLater();
  _trailing = trailing;
  if (!trailing) return;
  trailing->setParent(this);
  static_cast<QHBoxLayout *>(layout())->addWidget(trailing, 0, Qt::AlignVCenter);
}

void FramedField::setHint(const QString &text, const QColor &color) {
  _field->setPlaceholderText(text);
  if (_hintColor == color) return;
  _hintColor = color;
  QPalette palette = _field->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::PlaceholderText, color);
  _field->setPalette(palette);
}

QRect FramedField::groundRect() const { return rect().adjusted(kGroundInset, kGroundInset, -kGroundInset, -kGroundInset); }

void FramedField::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect ground = groundRect();
  painter.fillRect(ground, Palette::fieldGround);
  painter.save();
  painter.translate(ground.topLeft());
  paintBorderPressed(painter, ground.size());
  if (_field->hasFocus()) paintDottedBorder(painter, ground.size(), kFieldFrameSpacing);
  painter.restore();
  if (hasFocus()) paintDottedBorder(painter, size(), kFrameSpacing);
}

void FramedField::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Select:
      // The pause lets the key's own release pass before the field starts taking keys.
      QTimer::singleShot(_entryDelay, this, [this] {
        if (hasFocus()) _field->setFocus(Qt::OtherFocusReason);
      });
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void FramedField::mousePressEvent(QMouseEvent *event) {
  _field->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void FramedField::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  update();
  Q_EMIT focusChanged();
}

void FramedField::focusOutEvent(QFocusEvent *event) {
  QWidget::focusOutEvent(event);
  update();
  Q_EMIT focusChanged();
}

bool FramedField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    update();
    Q_EMIT focusChanged();
  }
  return QWidget::eventFilter(watched, event);
}
