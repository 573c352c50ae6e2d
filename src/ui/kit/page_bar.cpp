#include "ui/kit/page_bar.h"

#include "ui/kit/my_button_b.h"
#include "ui/kit/palette.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

PageBar::PageBar(QWidget *parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Palette::pageBackground);
  setPalette(palette);
  setFixedHeight(kHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  row->addStretch(1);
  _close = new MyButtonB(kClosePicture, QString(), MyButtonB::kDefaultSize, this);
  row->addWidget(_close, 0, Qt::AlignBottom);
  connect(_close, &QAbstractButton::clicked, this, &PageBar::closeRequested);
}

void PageBar::addButton(QWidget *button) {
  auto *row = static_cast<QHBoxLayout *>(layout());
  const int at = row->indexOf(_close);
  button->setParent(this);
  row->insertWidget(at, button, 0, Qt::AlignBottom);
  row->setSpacing(0);
  row->insertSpacing(at + 1, kMargin);
}

QScrollArea *addPageScroll(QVBoxLayout *page, int margin, QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto *box = new QVBoxLayout;
  box->setContentsMargins(margin, margin, margin, margin);
  box->addWidget(scroll);
  page->addLayout(box, 1);
  return scroll;
}
