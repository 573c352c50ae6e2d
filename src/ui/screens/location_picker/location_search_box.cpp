#include "ui/screens/location_picker/location_search_box.h"

#include "ui/kit/location_pictures.h"
#include "ui/kit/location_styles.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

LocationSearchField::LocationSearchField(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setMaxLength(kMaxLength);
  const TextStyle style = searchTextStyle();
  setFont(style.font);
  QPalette colors = palette();
  colors.setColor(QPalette::Text, style.color);
  colors.setColor(QPalette::Base, Qt::transparent);
  colors.setColor(QPalette::Window, Qt::transparent);
  setPalette(colors);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
}

void LocationSearchField::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  if (!text().isEmpty()) return;
  // The hint is lighter and thinner than typed text, which a placeholder of QLineEdit cannot be.
  const TextStyle hint = searchHintStyle();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
  QPainter painter(this);
  painter.setFont(hint.font);
  painter.setPen(hint.color);
  // Where the caret stands, so the hint starts exactly where typed text would.
  const int left = std::max(area.left(), cursorRect().center().x());
  painter.drawText(area.adjusted(left - area.left(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   LocationSearchField::kHint);
}

LocationSearchBox::LocationSearchBox(QWidget *parent) : QWidget(parent), _field(new LocationSearchField) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::ClickFocus);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(kInnerMargin + kGlassWidth + kGlassGap, 0, kInnerMargin, 0);
  row->addWidget(_field, 1, Qt::AlignVCenter);
  _field->installEventFilter(this);
  connect(_field, &QLineEdit::textChanged, this, &LocationSearchBox::textChanged);
  // Ending the edit hands the focus to the box: the caret goes, the frame stays.
  connect(_field, &QLineEdit::returnPressed, this, [this] { setFocus(Qt::OtherFocusReason); });
}

bool LocationSearchBox::isFramed() const { return hasFocus() || _field->hasFocus(); }

void LocationSearchBox::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::white);
  paintBorderPressed(painter, size());
  const QRectF glass(kInnerMargin, (height() - kGlassWidth) / 2.0, kGlassWidth, kGlassWidth);
  paintMagnifyingGlass(painter, glass, Palette::magnifyingGlass);
  if (isFramed()) paintDottedBorder(painter, size(), kFrameSpacing);
}

void LocationSearchBox::mousePressEvent(QMouseEvent *event) {
  // A press anywhere in the box means typing.
  _field->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

void LocationSearchBox::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  update();
}

void LocationSearchBox::focusOutEvent(QFocusEvent *event) {
  QWidget::focusOutEvent(event);
  update();
}

bool LocationSearchBox::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}
