#include "ui/dialogs/form_dialog.h"
#include "ui/kit/kit_scroll_bar.h"

#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

FormDialog::FormDialog(const QString &title, const QString &icon, std::unique_ptr<QWidget> content,
                       bool showCloseButton, bool centerTitle, const QString &closeName, QWidget *parent,
                       Height height)
    : Screen(parent),
      _header(new FormHeader(title, icon, kIconHeight, showCloseButton, centerTitle, closeName)),
      _content(content.release()),
      _body(qobject_cast<DialogContent *>(_content)),
      _column(new QWidget) {
  installKitAccessibility();
  setAccessibleName(title);
  setSizePolicy(QSizePolicy::Expanding, height == Height::fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);
  setMaximumWidth(kMaximumWidth);

  auto *column = new QVBoxLayout(_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_header);
  if (_content) column->addWidget(_content, height == Height::fill ? 1 : 0);
  if (height == Height::content) column->addStretch(1);
  _column->setAutoFillBackground(false);

  auto *frame = new QVBoxLayout(this);
  frame->setContentsMargins(kInnerSpace, kInnerSpace, kInnerSpace, kInnerSpace);
  if (height == Height::fill) {
    frame->addWidget(_column);
  } else {
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control; the column scrolls to the one that gets the focus.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useKitScrollBar(*_scroll);
    _scroll->setWidgetResizable(true);
    _scroll->setWidget(_column);
    // The frame's face shows through the column.
    _scroll->viewport()->setAutoFillBackground(false);
    // The column's size reaches the layer through the frame's own size.
    _column->installEventFilter(this);
    frame->addWidget(_scroll);
  }

  if (_header->closeButton()) connect(_header, &FormHeader::closeRequested, this, [this] { finish(); });
}

bool FormDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _column && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    updateScrollBar();
  }
  return QWidget::eventFilter(watched, event);
}

void FormDialog::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  updateScrollBar();
}

// A scroll bar only when the column is taller than the frame at its full width. Left to itself the
// scroll area keeps a bar it showed once: the narrower column wraps its text into more lines and
// then needs the bar indeed.
void FormDialog::updateScrollBar() {
  if (!_scroll) return;
  const bool fits = heightForWidth(width()) <= height();
  _scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

QString FormDialog::title() const { return _header->title(); }

void FormDialog::finish(QVariant result) {
  if (OverlayLayer *layer = OverlayLayer::of(this)) layer->finish(std::move(result));
}

bool FormDialog::isOpen() const {
  const OverlayLayer *layer = OverlayLayer::of(this);
  return layer && !layer->isFinished();
}

Barrier FormDialog::barrier() { return Barrier{Palette::black, kBarrierOpacity, true}; }

OverlayHost::Options FormDialog::options(int verticalMargin) {
  return {barrier(), Placement{QMargins(kSideMargin, verticalMargin, kSideMargin, verticalMargin), kMaximumWidth},
          std::nullopt};
}

int FormDialog::heightForWidth(int width) const {
  const int inner = std::max(0, width - 2 * kInnerSpace);
  const QLayout *column = _column->layout();
  const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(inner) : column->totalSizeHint().height();
  return height + 2 * kInnerSpace;
}

QSize FormDialog::sizeHint() const {
  // A filling frame is as tall as the window lets it be.
  return {kMaximumWidth, _scroll ? heightForWidth(kMaximumWidth) : QWIDGETSIZE_MAX};
}

void FormDialog::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::face);
  paintBorder(painter, size());
}
