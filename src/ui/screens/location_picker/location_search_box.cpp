#include "ui/screens/location_picker/location_search_box.h"

#include "ui/kit/location_pictures.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

LocationSearchField::LocationSearchField(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setMaxLength(kMaxLength);
  const TextStyle style = searchTextStyle();
  setFont(style.font);
  QPalette colors = palette();
  colors.setColor(QPalette::Text, style.color);
  colors.setColor(QPalette::Base, Qt::transparent);
  colors.setColor(QPalette::Window, Qt::transparent);
  setPalette(colors);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
}

void LocationSearchField::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  if (!text().isEmpty()) return;
  // The hint is lighter and thinner than typed text, which a placeholder of QLineEdit cannot be.
  const TextStyle hint = searchHintStyle();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
  QPainter painter(this);
  painter.setFont(hint.font);
  painter.setPen(hint.color);
  // Where the caret stands, so the hint starts exactly where typed text would.
  const int left = std::max(area.left(), cursorRect().center().x());
  painter.drawText(area.adjusted(left - area.left(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   LocationSearchField::kHint);
}

namespace {

// The grey magnifying glass before the search field.
class MagnifyingGlass : public QWidget {
 public:
  MagnifyingGlass() { setFixedSize(LocationSearchBox::kGlassWidth, LocationSearchBox::kGlassWidth); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    paintMagnifyingGlass(painter, QRectF(rect()), Palette::magnifyingGlass);
  }
};

FramedField::Look searchLook() {
  FramedField::Look look;
  look.height = LocationSearchBox::kHeight;
  look.groundInset = 0;
  look.padding = QMargins(LocationSearchBox::kInnerMargin, 0, LocationSearchBox::kInnerMargin, 0);
  look.spacing = LocationSearchBox::kGlassGap;
  look.frameSpacing = LocationSearchBox::kFrameSpacing;
  look.fieldFrameSpacing = std::nullopt;
  look.frameOnTab = false;
  return look;
}

}  // namespace

LocationSearchBox::LocationSearchBox(QWidget *parent)
    : LocationSearchBox(new LocationSearchField, parent) {}

LocationSearchBox::LocationSearchBox(LocationSearchField *field, QWidget *parent)
    : FramedField(QStringLiteral("Search"), searchLook(), field, kEntryDelay, parent), _searchField(field) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setLeading(new MagnifyingGlass);
  connect(_searchField, &QLineEdit::textChanged, this, &LocationSearchBox::textChanged);
}
