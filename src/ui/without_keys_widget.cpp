#include "ui/without_keys_widget.h"

#include "app/app_state.h"
#include "backend/links_provider.h"
#include "ui/elided_text_label.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/picture.h"
#include "ui/refresh_gate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kKeysPicture = QStringLiteral("assets/keys.webp");
const QString kDiskPicture = QStringLiteral("assets/fdd.webp");
constexpr int kHeaderHeight = 36;
constexpr int kHeaderIconHeight = 28;
constexpr int kSideMargin = 20;

// A row at most `maximumWidth` wide, centred, with the side margins.
QHBoxLayout *centredRow(QVBoxLayout *column, QWidget *content, int maximumWidth) {
  auto *row = new QHBoxLayout;
  row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  content->setMaximumWidth(maximumWidth);
  row->addWidget(content);
  column->addLayout(row);
  return row;
}
}  // namespace

WithoutKeysWidget::WithoutKeysWidget(ViewContext &context, QWidget *parent)
    : QWidget(parent), _context(context), _gate(new RefreshGate([this] { refresh(); }, this)) {
  setMaximumWidth(kMaximumWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *panel = new BevelPanel(this);
  outer->addWidget(panel);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The title bar of a small program window.
  auto *header = new ColouredArea(Palette::titleBar, panel);
  header->setFixedHeight(kHeaderHeight);
  auto *headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(5, 0, 10, 0);
  headerRow->setSpacing(10);
  headerRow->addWidget(new Picture(kKeysPicture, {kHeaderIconHeight, kHeaderIconHeight}, header));
  auto *title = new ElidedTextLabel(dialogTitleStyle(), header);
  title->setText(kTitle);
  headerRow->addWidget(title, 1);
  column->addWidget(header);

  auto *disk = new Picture(kDiskPicture, {70, 70}, panel);
  column->addWidget(disk, 0, Qt::AlignHCenter);
  column->addSpacing(20);

  _description = new QLabel(panel);
  _description->setTextFormat(Qt::PlainText);
  _description->setWordWrap(true);
  _description->setAlignment(Qt::AlignHCenter);
  setTextStyle(*_description, withoutKeysStyle());
  centredRow(column, _description, kTextMaximumWidth)->setAlignment(Qt::AlignHCenter);
  column->addSpacing(20);

  auto *buttons = new QWidget(panel);
  auto *buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(10);
  _qrButton = new MyButtonB(MyButtonB::kQrPath, QStringLiteral("QR code"), MyButtonB::kDefaultSize, buttons);
  buttonRow->addWidget(_qrButton);
  _enterKeyButton = new MyButton(QString(), Palette::face, buttons);
  _enterKeyButton->setFullWidth(true);
  buttonRow->addWidget(_enterKeyButton, 1);
  centredRow(column, buttons, kButtonsMaximumWidth)->setAlignment(Qt::AlignHCenter);
  column->addSpacing(5);

  _buyButton = new MyButton(QString(), Palette::face, panel);
  _buyButton->setFullWidth(true);
  centredRow(column, _buyButton, kButtonsMaximumWidth)->setAlignment(Qt::AlignHCenter);
  column->addSpacing(10);

  connect(_qrButton, &QAbstractButton::clicked, this, [this] {
    if (_context.navigator.openQrScreen) _context.navigator.openQrScreen();
  });
  connect(_enterKeyButton, &QAbstractButton::clicked, this, [this] {
    if (_context.navigator.openKeyEditor) _context.navigator.openKeyEditor(nullptr);
  });
  connect(_buyButton, &QAbstractButton::clicked, this, [this] {
    // The link is read at the moment of the press.
    const QString link = _context.linksProvider.botLink();
    if (!link.isEmpty() && _context.openUrl) _context.openUrl(QUrl(link));
  });

  _gate->watch(&_context.appState, &AppState::changed);
  refresh();
}

void WithoutKeysWidget::refresh() {
  const LocaleCustom &locale = _context.appState.localeCustom();
  _description->setText(locale.text(QStringLiteral("withoutKeyDescription")));
  // The text wraps within its greatest width; the panel is as tall as the wrapped text.
  const QRect wrapped = _description->fontMetrics().boundingRect(QRect(0, 0, kTextMaximumWidth, QWIDGETSIZE_MAX),
                                                                 Qt::TextWordWrap | Qt::AlignHCenter,
                                                                 _description->text());
  _description->setMinimumHeight(wrapped.height());
  _enterKeyButton->setCaption(locale.text(QStringLiteral("enterKey")));
  _buyButton->setCaption(locale.text(QStringLiteral("buyNewKey")));
}
