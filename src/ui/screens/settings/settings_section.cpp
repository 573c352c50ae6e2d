#include "ui/screens/settings/settings_section.h"

#include "ui/kit/styled_text.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/picture.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The bevel is painted over the section's content, title strip included; it lets the pointer
// through to the rows.
class BevelOverlay : public QWidget {
 public:
  explicit BevelOverlay(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    paintBorder(painter, size());
  }
};

}  // namespace

SettingsSection::SettingsSection(const QString &title, const QList<QWidget *> &children, Qt::Alignment alignment,
                                 QWidget *parent)
    : QWidget(parent), _alignment(alignment) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *strip = new ColouredArea(Palette::titleBar, this);
  strip->setFixedHeight(kTitleHeight);
  auto *stripRow = new QVBoxLayout(strip);
  stripRow->setContentsMargins(0, 0, 0, 0);
  _title = new QLabel(strip);
  _title->setTextFormat(Qt::PlainText);
  _title->setAlignment(Qt::AlignCenter);
  applyTextStyle(*_title, dialogTitleStyle());
  stripRow->addWidget(_title);
  column->addWidget(strip);

  _rows = new QVBoxLayout;
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  column->addLayout(_rows);
  _bevel = new BevelOverlay(this);
  for (QWidget *child : children) addChild(child);
  setTitle(title);
}

QString SettingsSection::title() const { return _title->text(); }

void SettingsSection::setTitle(const QString &title) { _title->setText(title); }

void SettingsSection::addChild(QWidget *child) {
  // A row that wants the whole width takes it whatever the alignment.
  const bool fills = child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
  const Qt::Alignment across = fills ? Qt::Alignment() : (_alignment & Qt::AlignHorizontal_Mask);
  _rows->addWidget(child, 0, across);
  _bevel->raise();
}

void SettingsSection::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::face);
}

void SettingsSection::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _bevel->setGeometry(rect());
  _bevel->raise();
}
