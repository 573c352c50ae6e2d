#include "ui/screens/location_picker/location_row_delegate.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/location_pictures.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"
#include "ui/kit/world_flag_placeholder.h"
#include "ui/screens/location_picker/location_animation.h"
#include "ui/screens/location_picker/location_list_model.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The measured tags lines kept at most; a search over a large key shows a few thousand.
constexpr int kTagsWidthCache = 20000;

bool isWaiting(const LocationRow &row) { return !row.isAutomatic() && !row.ping; }

bool isNoAnswer(const LocationRow &row) { return row.ping == VlessStaticNew::kNoAnswer; }

QString pingText(const LocationRow &row) {
  if (row.isAutomatic() || !row.ping || isNoAnswer(row)) return {};
  return QString::number(*row.ping);
}

}  // namespace

LocationRowDelegate::LocationRowDelegate(const LocationListModel &model, const LocationAnimation &animation,
                                         QObject *parent)
    : QAbstractItemDelegate(parent),
      _model(model),
      _animation(animation),
      _titleStyle(locationTitleStyle()),
      _tagsStyle(locationTagsStyle()),
      _autoStyle(autoMarkStyle()),
      _pingStyle(pingTextStyle()),
      _titleMetrics(_titleStyle.font),
      _tagsMetrics(_tagsStyle.font),
      _autoMetrics(_autoStyle.font),
      _pingMetrics(_pingStyle.font) {
  const qreal column = kTagsHeight + std::ceil(_titleMetrics.height());
  const qreal content = std::max({kFlagHeight + 2 * kFlagBorder, column, kMarkWidth});
  _rowHeight = int(std::ceil(content)) + 2 * kPadding + kMarginTop + kMarginBottom;
  const QPixmap sizing = assetPixmap(kFlagSizePicture);
  if (!sizing.isNull() && sizing.height() > 0) _speedBoxWidth = kFlagHeight * sizing.width() / sizing.height();
}

QSize LocationRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  return {option.rect.width() > 0 ? option.rect.width() : 200, _rowHeight};
}

qreal LocationRowDelegate::flagWidth(const LocationRow &row) const {
  switch (row.flag()) {
    case LocationRow::Flag::speed:
      return assetPixmap(kSpeedPicture).isNull() ? kPlaceholderWidth : _speedBoxWidth;
    case LocationRow::Flag::picture: {
      const QPixmap picture = assetPixmap(*row.flagPath);
      if (picture.isNull() || picture.height() == 0) return kPlaceholderWidth;
      return kFlagHeight * picture.width() / picture.height();
    }
    case LocationRow::Flag::globe:
      break;
  }
  return kPlaceholderWidth;
}

qreal LocationRowDelegate::tagsWidth(const QString &line) const {
  if (const auto found = _tagsWidths.constFind(line); found != _tagsWidths.constEnd()) return *found;
  if (_tagsWidths.size() >= kTagsWidthCache) _tagsWidths.clear();
  const qreal width = _tagsMetrics.horizontalAdvance(line);
  _tagsWidths.insert(line, width);
  return width;
}

LocationRowDelegate::Parts LocationRowDelegate::partsOf(const LocationRow &row, const QRect &rect) const {
  Parts parts;
  parts.frame = QRectF(rect).adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
  const QRectF inner = parts.frame.adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const qreal middle = inner.center().y();
  parts.mark = QRectF(inner.left(), middle - kMarkWidth / 2, kMarkWidth, kMarkWidth);
  const qreal boxHeight = kFlagHeight + 2 * kFlagBorder;
  parts.flagBox = QRectF(parts.mark.right() + kMarkGap, middle - boxHeight / 2, flagWidth(row) + 2 * kFlagBorder, boxHeight);

  qreal trailingLeft = inner.right();
  if (row.isAutomatic()) {
    const qreal width = _autoMetrics.horizontalAdvance(kAutoText);
    parts.trailingText = QRectF(inner.right() - width, inner.top(), width, inner.height());
    trailingLeft = parts.trailingText.left();
  } else {
    const qreal textWidth = _pingMetrics.horizontalAdvance(pingText(row));
    parts.trailingText = QRectF(inner.right() - textWidth, inner.top(), textWidth, inner.height());
    const qreal side = isWaiting(row) ? kPingWaitingWidth : kPingPictureWidth;
    parts.pingPicture = QRectF(parts.trailingText.left() - kPingGap - side, middle - side / 2, side, side);
    trailingLeft = parts.pingPicture.left();
  }

  const qreal left = parts.flagBox.right() + kFlagGap;
  const QRectF column(left, inner.top(), std::max<qreal>(0, trailingLeft - left), inner.height());
  const qreal titleHeight = std::ceil(_titleMetrics.height());
  if (!row.tags.isEmpty()) {
    parts.tagsLine = QRectF(column.left(), column.top(), column.width(), kTagsHeight);
    parts.title = QRectF(column.left(), column.top() + kTagsHeight, column.width(), titleHeight);
  } else {
    parts.title = QRectF(column.left(), middle - titleHeight / 2, column.width(), titleHeight);
  }
  return parts;
}

bool LocationRowDelegate::marqueeMoves(const LocationRow &row, const QRect &rect) const {
  if (row.tags.isEmpty()) return false;
  return tagsWidth(row.tagsLine()) > partsOf(row, rect).tagsLine.width();
}

bool LocationRowDelegate::isAnimated(const LocationRow &row, const QRect &rect) const {
  return isWaiting(row) || marqueeMoves(row, rect);
}

QPixmap LocationRowDelegate::flagPicture(const QString &path, qreal pixelRatio) const {
  const QString key = path + QLatin1Char('@') + QString::number(pixelRatio);
  if (const auto found = _flags.constFind(key); found != _flags.constEnd()) return *found;
  QPixmap picture = assetPixmap(path);
  if (!picture.isNull()) {
    // Scaled once for the screen: scaling a flag on every frame would cost more than the row.
    picture = picture.scaledToHeight(int(std::round(kFlagHeight * pixelRatio)), Qt::SmoothTransformation);
    picture.setDevicePixelRatio(pixelRatio);
  }
  _flags.insert(key, picture);
  return picture;
}

void LocationRowDelegate::paintFlag(QPainter &painter, const LocationRow &row, const QRectF &box) const {
  // A white border round the picture; what the picture leaves clear shows the row under it.
  const QRectF inside = box.adjusted(kFlagBorder, kFlagBorder, -kFlagBorder, -kFlagBorder);
  painter.fillRect(QRectF(box.left(), box.top(), box.width(), kFlagBorder), Palette::white);
  painter.fillRect(QRectF(box.left(), inside.bottom(), box.width(), kFlagBorder), Palette::white);
  painter.fillRect(QRectF(box.left(), inside.top(), kFlagBorder, inside.height()), Palette::white);
  painter.fillRect(QRectF(inside.right(), inside.top(), kFlagBorder, inside.height()), Palette::white);
  QPixmap picture;
  if (row.flag() == LocationRow::Flag::speed) {
    picture = assetPixmap(kSpeedPicture);
    if (!picture.isNull()) {
      drawPictureFitted(painter, inside, picture);
      return;
    }
  } else if (row.flag() == LocationRow::Flag::picture) {
    picture = flagPicture(*row.flagPath, painter.device()->devicePixelRatioF());
    if (!picture.isNull()) {
      painter.drawPixmap(inside.topLeft(), picture);
      return;
    }
  }
  paintWorldFlagPlaceholder(painter, inside, WorldFlagPlaceholder::kInset);
}

void LocationRowDelegate::paintTags(QPainter &painter, const LocationRow &row, const QRectF &line) const {
  const QString text = row.tagsLine();
  const qreal width = tagsWidth(text);
  painter.save();
  painter.setClipRect(line, Qt::IntersectClip);
  painter.setFont(_tagsStyle.font);
  painter.setPen(_tagsStyle.color);
  const qreal baseline = line.top() + (line.height() - _tagsMetrics.height()) / 2 + _tagsMetrics.ascent();
  if (width <= line.width()) {
    painter.drawText(QPointF(line.left(), baseline), text);
  } else {
    // The next pass follows right behind the five trailing spaces of this one.
    const qreal x = line.left() - _animation.marqueeOffset(width);
    painter.drawText(QPointF(x, baseline), text);
    painter.drawText(QPointF(x + width, baseline), text);
  }
  painter.restore();
}

void LocationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const LocationRow row = _model.row(index.row());
  const Parts parts = partsOf(row, option.rect);
  painter->save();
  if (option.state & QStyle::State_HasFocus) {
    painter->translate(parts.frame.topLeft());
    paintDottedBorder(*painter, parts.frame.size(), 0);
    painter->translate(-parts.frame.topLeft());
  }
  drawPictureFitted(*painter, parts.mark, assetPixmap(row.isActive ? kActiveMark : kInactiveMark));
  paintFlag(*painter, row, parts.flagBox);
  if (!parts.tagsLine.isEmpty()) paintTags(*painter, row, parts.tagsLine);

  painter->setFont(_titleStyle.font);
  painter->setPen(_titleStyle.color);
  const QString title = _titleMetrics.elidedText(row.text, Qt::ElideRight, parts.title.width());
  painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

  if (row.isAutomatic()) {
    painter->setFont(_autoStyle.font);
    painter->setPen(_autoStyle.color);
    painter->drawText(parts.trailingText, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, kAutoText);
  } else {
    if (isWaiting(row)) {
      paintPingBars(*painter, parts.pingPicture, _animation.pingFrame(), Palette::pingMeasured, Palette::pingBarInactive);
    } else if (isNoAnswer(row)) {
      paintNoAnswerBars(*painter, parts.pingPicture);
    } else {
      paintPingBars(*painter, parts.pingPicture, 4, Palette::pingMeasured, Palette::pingMeasured);
      painter->setFont(_pingStyle.font);
      painter->setPen(_pingStyle.color);
      painter->drawText(parts.trailingText, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, pingText(row));
    }
  }
  painter->restore();
}
