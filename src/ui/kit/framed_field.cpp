#include "ui/kit/framed_field.h"

#include "ui/kit/painters.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace {

QLineEdit *plainField() {
  auto *field = new QLineEdit;
  field->setFrame(false);
  field->setFont(fieldTextStyle().font);
  QPalette palette = field->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Palette::fieldGround);
    palette.setColor(group, QPalette::Text, Palette::black);
    palette.setColor(group, QPalette::PlaceholderText, Palette::fieldHint);
  }
  field->setPalette(palette);
  return field;
}

}  // namespace

FramedField::FramedField(const QString &name, std::chrono::milliseconds entryDelay, QWidget *parent)
    : FramedField(name, editorLook(), plainField(), entryDelay, parent) {}

FramedField::FramedField(const QString &name, const Look &look, QLineEdit *field, std::chrono::milliseconds entryDelay,
                         QWidget *parent)
    : QWidget(parent), _look(look), _field(field), _hintColor(Palette::fieldHint), _entryDelay(entryDelay) {
  setFocusPolicy(look.frameOnTab ? Qt::StrongFocus : Qt::ClickFocus);
  setFixedHeight(look.height);
  setAccessibleName(name + QStringLiteral(" frame"));
  setCursor(Qt::IBeamCursor);

  _field->setParent(this);
  _field->setAccessibleName(name);
  _field->installEventFilter(this);
  // The field's done action hands the focus back to its frame.
  connect(_field, &QLineEdit::returnPressed, this, [this] { setFocus(Qt::OtherFocusReason); });

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(look.padding);
  row->setSpacing(look.spacing);
  row->addWidget(_field, 1);
  if (look.frameOnTab) setTabOrder(this, _field);
}

void FramedField::setLeading(QWidget *leading) {
  if (_leading) _leading->deleteLater();
  _leading = leading;
  if (!leading) return;
  leading->setParent(this);
  // The whole frame takes the pointer: a press on the picture means typing too.
  leading->setAttribute(Qt::WA_TransparentForMouseEvents);
  static_cast<QHBoxLayout *>(layout())->insertWidget(0, leading, 0, Qt::AlignVCenter);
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

QRect FramedField::groundRect() const {
  const int inset = _look.groundInset;
  return rect().adjusted(inset, inset, -inset, -inset);
}

void FramedField::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect ground = groundRect();
  painter.fillRect(ground, Palette::fieldGround);
  painter.save();
  painter.translate(ground.topLeft());
  paintBorderPressed(painter, ground.size());
  if (_look.fieldFrameSpacing && _field->hasFocus()) paintDottedBorder(painter, ground.size(), *_look.fieldFrameSpacing);
  painter.restore();
  const bool framed = _look.fieldFrameSpacing ? hasFocus() : isFramed();
  if (framed) paintDottedBorder(painter, size(), _look.frameSpacing);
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
