#include "ui/kit/my_label.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

MyLabel::MyLabel(const QString &imagePath, const QString &caption, QWidget *parent)
    : KitButton(parent),
      _imagePath(imagePath),
      _caption(caption),
      _picture(assetPixmap(imagePath)),
      _anchor(assetPixmap(kAnchorPicture)) {
  setFaceColor(std::nullopt);
  setBevel(false);
  setPressedLook(false);
  setFrameSpacing(kFrameSpacing);
  setFrameUnderContent(true);
  setKeepsFocusOnKey(true);
  setFont(labelCaptionStyle().font);
  setAccessibleName(caption);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void MyLabel::setCaption(const QString &caption) {
  if (_caption == caption) return;
  _caption = caption;
  setAccessibleName(caption);
  updateGeometry();
  update();
}

namespace {

constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::TextWordWrap;

}  // namespace

int MyLabel::widestWord() const {
  const QFontMetrics metrics(font());
  int widest = 0;
  // Words split at white space by hand: a regular expression here would load and compile the
  // pattern library for every label of the first frame.
  qsizetype start = 0;
  for (qsizetype at = 0; at <= _caption.size(); ++at) {
    if (at < _caption.size() && !_caption.at(at).isSpace()) continue;
    if (at > start) widest = std::max(widest, metrics.horizontalAdvance(_caption.mid(start, at - start)));
    start = at + 1;
  }
  return widest;
}

int MyLabel::captionWidth(int width) const {
  return std::max(width - 2 * kMargin, std::min(widestWord(), width - 2 * kCaptionEdge));
}

QSize MyLabel::captionSize(int width) const {
  if (_caption.isEmpty()) return {0, 0};
  const int wrap = std::max(1, captionWidth(width));
  return QFontMetrics(font()).boundingRect(QRect(0, 0, wrap, QWIDGETSIZE_MAX), kCaptionFlags, _caption).size();
}

QSize MyLabel::sizeHint() const {
  // Wide enough for every line of the caption as it is written.
  const int lines = QFontMetrics(font()).boundingRect(QRect(), Qt::AlignHCenter, _caption).width();
  const int width = 2 * kMargin + std::max(kPictureSide, lines);
  return {width, heightForWidth(width)};
}

QSize MyLabel::minimumSizeHint() const {
  // The height at the natural width: how tall the tile is at a given width is heightForWidth's to
  // say, and a minimum taken at the narrowest width would make a layout keep that height at any.
  return {std::max(kPictureSide, widestWord() + 2 * kCaptionEdge), sizeHint().height()};
}

int MyLabel::heightForWidth(int width) const {
  return 2 * kMargin + kPictureSide + kCaptionGap + captionSize(width).height();
}

QRect MyLabel::captionRect() const {
  const QSize text = captionSize(width());
  const int columnHeight = kPictureSide + kCaptionGap + text.height();
  const int top = (height() - columnHeight) / 2;
  const int wrap = captionWidth(width());
  return {(width() - wrap) / 2, top + kPictureSide + kCaptionGap, wrap, text.height()};
}

void MyLabel::paintContent(QPainter &painter) {
  const QRect caption = captionRect();
  const QRectF picture((width() - kPictureSide) / 2, caption.top() - kCaptionGap - kPictureSide, kPictureSide,
                       kPictureSide);
  drawPictureFitted(painter, picture, _picture);
  if (!_anchor.isNull()) {
    QSizeF anchor = _anchor.deviceIndependentSize();
    anchor.scale(kAnchorWidth, anchor.height() * kAnchorWidth / anchor.width(), Qt::IgnoreAspectRatio);
    drawPictureFitted(painter, QRectF(QPointF(picture.left(), picture.bottom() - anchor.height()), anchor), _anchor);
  }
  painter.setFont(font());
  painter.setPen(labelCaptionStyle().color);
  painter.drawText(caption, kCaptionFlags, _caption);
}
