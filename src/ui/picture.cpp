#include "ui/picture.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"

#include <QPainter>

Picture::Picture(const QString &assetPath, QSize size, QWidget *parent) : QWidget(parent) {
  setFixedSize(size);
  setAssetPath(assetPath);
}

void Picture::setAssetPath(const QString &assetPath) {
  if (_assetPath == assetPath && !_pixmap.isNull()) return;
  _assetPath = assetPath;
  _pixmap = assetPixmap(assetPath);
  update();
}

void Picture::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  drawPictureFitted(painter, QRectF(rect()), _pixmap);
}

BevelPanel::BevelPanel(QWidget *parent) : QWidget(parent) {
  setContentsMargins(kInset, kInset, kInset, kInset);
}

void BevelPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::face);
  paintBorder(painter, size());
}

ColouredArea::ColouredArea(const QColor &color, QWidget *parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  setPalette(palette);
}
