#include "ui/kit/world_flag_placeholder.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"

#include <QPainter>

void paintWorldFlagPlaceholder(QPainter &painter, const QRectF &box, qreal inset) {
  painter.fillRect(box, Palette::globePlaceholder);
  drawPictureFitted(painter, box.adjusted(inset, inset, -inset, -inset),
                    assetPixmap(WorldFlagPlaceholder::kWorldPicture));
}

WorldFlagPlaceholder::WorldFlagPlaceholder(QWidget *parent, std::optional<QSize> size) : QWidget(parent) {
  if (size) {
    setFixedSize(*size);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WorldFlagPlaceholder::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintWorldFlagPlaceholder(painter, QRectF(rect()), kInset);
}
