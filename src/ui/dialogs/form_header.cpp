#include "ui/dialogs/form_header.h"

#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/asset_pictures.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

FormHeader::FormHeader(const QString &title, const QString &icon, int iconHeight, bool showCloseButton,
                       bool centerTitle, const QString &closeName, QWidget *parent)
    : QWidget(parent), _title(new ElidedLabel(title)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyTextStyle(*_title, dialogTitleStyle());

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(kLeftInset, 0, showCloseButton ? kCloseReserve : kPlainReserve, 0);
  row->setSpacing(0);
  if (centerTitle) row->addStretch(1);
  const QPixmap picture = assetPixmap(icon);
  if (!picture.isNull()) {
    _icon = new QLabel;
    const QSize size = picture.deviceIndependentSize().scaled(QSizeF(QWIDGETSIZE_MAX, iconHeight), Qt::KeepAspectRatio).toSize();
    _icon->setFixedSize(size);
    _icon->setPixmap(picture);
    _icon->setScaledContents(true);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addSpacing(kIconGap);
  }
  row->addWidget(_title, centerTitle ? 0 : 1, Qt::AlignVCenter);
  if (centerTitle) row->addStretch(1);

  if (showCloseButton) {
    _close = new MyButtonC(kCloseIcon, false, closeName, this);
    connect(_close, &QAbstractButton::clicked, this, &FormHeader::closeRequested);
  }
}

QString FormHeader::title() const { return _title->text(); }

void FormHeader::setTitle(const QString &title) { _title->setText(title); }

void FormHeader::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::titleBar);
}

void FormHeader::resizeEvent(QResizeEvent *) {
  if (_close) _close->move(width() - kCloseInset - _close->width(), (height() - _close->height()) / 2);
}
