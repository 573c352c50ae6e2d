#include "ui/kit/picture.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"

#include <QPainter>
#include <QVBoxLayout>

Picture::Picture(const QString &assetPath, QSize size, QWidget *parent) : QWidget(parent) {
  setFixedSize(size);
  setAssetPath(assetPath);
}

void Picture::setAssetPath(const QString &assetPath) {
  if (_assetPath == assetPath && !_picture.isNull()) return;
  _assetPath = assetPath;
  _picture.set(assetPath, size(), devicePixelRatioF());
  update();
}

void Picture::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  _picture.draw(painter, QRectF(rect()));
}

BevelPanel::BevelPanel(QWidget *parent) : QWidget(parent) {
  setContentsMargins(kInset, kInset, kInset, kInset);
}

BevelPanel *BevelPanel::fill(QWidget *host, int maximumWidth) {
  host->setMaximumWidth(maximumWidth);
  host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *outer = new QVBoxLayout(host);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *panel = new BevelPanel(host);
  outer->addWidget(panel);
  panel->_column = new QVBoxLayout(panel);
  panel->_column->setContentsMargins(0, 0, 0, 0);
  panel->_column->setSpacing(0);
  return panel;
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
