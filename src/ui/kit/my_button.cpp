/*
 * Implements the wide captioned button on top of KitButton. layoutRow lays out the caption and an
 * optional leading widget as one centred row whenever the caption, the leading widget or the size
 * changes. paintContent draws the caption elided into that row or, while loading, only the
 * spinner. The width follows the top-level window: event() re-watches it on parent changes and
 * shows, and the event filter asks for new geometry when it resizes.
 */
#include "ui/kit/my_button.h"

#include "ui/kit/text_styles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {


}  // namespace

MyButton::MyButton(const QString &caption, const QColor &faceColor, QWidget *parent)
    : KitButton(parent), _caption(caption), _spinner(this) {
  setFaceColor(faceColor);
  setFrameSpacing(kFrameSpacing);
  setFont(buttonCaptionStyle().font);
  setAccessibleName(caption);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Each spinner step repaints only the spinner square, not the whole face.
  connect(&_spinner, &SpinnerAnimation::advanced, this, [this] { update(spinnerRect()); });
}

void MyButton::setCaption(const QString &caption) {
  if (_caption == caption) return;
  _caption = caption;
  setAccessibleName(caption);
  layoutRow();
  update();
}

void MyButton::setLoading(bool loading) {
  if (_loading == loading) return;
  _loading = loading;
  // Loading blocks taps and hides the leading widget, which is shown again when loading ends.
  setAcceptsTaps(!loading);
  if (_leading) _leading->setVisible(!loading);
  updateSpinner();
  update();
}

void MyButton::setFullWidth(bool fullWidth) {
  if (_fullWidth == fullWidth) return;
  _fullWidth = fullWidth;
  setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
}

void MyButton::setLeading(QWidget *leading) {
  if (_leading == leading) return;
  // The button owns the old leading widget and removes it with deleteLater; passing the same
  // pointer again has already returned above, so it is not deleted.
  if (_leading) _leading->deleteLater();
  _leading = leading;
  if (_leading) {
    _leading->setParent(this);
    // The whole button takes the pointer, the leading picture included.
    _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set after reparenting, because setParent hides a widget, so its visibility matches the
    // loading state.
    _leading->setVisible(!_loading);
  }
  layoutRow();
  update();
}

QSize MyButton::sizeHint() const {
  // A full-width button gets an Expanding policy, so the layout sets its width, and
  // minimumSizeHint lets it shrink to 0.
  if (_fullWidth) return {kMinimumWidth, kHeight};
  const QWidget *outer = window();
  // A button that is its own window has no window width to follow.
  const int windowWidth = outer && outer != this ? outer->width() : kMinimumWidth;
  // Example: a 400-wide window gives 340; a 300-wide window gives 255, clamped up to 313; a
  // 500-wide window gives 425, clamped down to 390.
  const int width = static_cast<int>(std::lround(kWidthShare * windowWidth));
  return {std::clamp(width, kMinimumWidth, kMaximumWidth), kHeight};
}

QSize MyButton::minimumSizeHint() const { return _fullWidth ? QSize(0, kHeight) : sizeHint(); }

bool MyButton::event(QEvent *event) {
  // The top-level window can change when the button is reparented, and may only be final by the
  // time the button is shown.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
  return KitButton::event(event);
}

bool MyButton::eventFilter(QObject *watched, QEvent *event) {
  // A full-width button ignores window resizes, because its width comes from the layout.
  if (watched == _watchedWindow && event->type() == QEvent::Resize && !_fullWidth) updateGeometry();
  return KitButton::eventFilter(watched, event);
}

void MyButton::watchWindow() {
  QWidget *outer = window();
  if (outer == this) outer = nullptr;
  if (_watchedWindow == outer) return;
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  _watchedWindow = outer;
  if (_watchedWindow) _watchedWindow->installEventFilter(this);
  // A different window means a different width share, so the hint is refreshed.
  updateGeometry();
}

void MyButton::resizeEvent(QResizeEvent *event) {
  KitButton::resizeEvent(event);
  layoutRow();
}

void MyButton::showEvent(QShowEvent *event) {
  KitButton::showEvent(event);
  updateSpinner();
}

void MyButton::hideEvent(QHideEvent *event) {
  KitButton::hideEvent(event);
  updateSpinner();
}

// The spinner runs only while the button is both loading and visible.
void MyButton::updateSpinner() { _spinner.setRunning(_loading && isVisible()); }

QRect MyButton::spinnerRect() const {
  return {(width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2, kSpinnerSide, kSpinnerSide};
}

void MyButton::layoutRow() {
  // Leading picture and caption are one row, side by side, with room above and below only.
  const QRect content = rect().adjusted(0, kVerticalPadding, 0, -kVerticalPadding);
  QSize leadingSize;
  if (_leading) {
    // The leading widget's hint is capped to the content area. An invalid hint, such as (-1,-1)
    // from a widget with no hint, becomes a square as tall as the content.
    leadingSize = _leading->sizeHint().boundedTo(QSize(content.width(), content.height()));
    if (!leadingSize.isValid()) leadingSize = QSize(content.height(), content.height());
  }
  // The caption gets whatever width the leading widget leaves, and never less than 0.
  const int captionRoom = std::max(0, content.width() - leadingSize.width());
  // Measured in fractions and rounded up: a caption that fits must not be cut by its last fraction.
  const int captionWidth =
      std::min(captionRoom, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(_caption))));
  const int rowWidth = leadingSize.width() + captionWidth;
  // Example: content 340 wide, leading 24 and caption 80 give rowWidth 104 and left 118.
  const int left = content.left() + (content.width() - rowWidth) / 2;
  if (_leading) {
    _leading->setGeometry(left, content.top() + (content.height() - leadingSize.height()) / 2, leadingSize.width(),
                          leadingSize.height());
  }
  // The caption rect spans the full content height; paintContent centres the text in it and elides
  // it to its width.
  _captionRect = QRect(left + leadingSize.width(), content.top(), captionWidth, content.height());
}

void MyButton::paintContent(QPainter &painter) {
  if (_loading) {
    // Loading replaces the caption; setLoading has already hidden the leading widget.
    paintSpinner(painter, QRectF(spinnerRect()), _spinner.angle(), Palette::spinner, kSpinnerStroke);
    return;
  }
  const TextStyle style = buttonCaptionStyle();
  painter.setFont(font());
  painter.setPen(style.color);
  const QString shown = QFontMetricsF(font()).elidedText(_caption, Qt::ElideRight, _captionRect.width());
  painter.drawText(_captionRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}
