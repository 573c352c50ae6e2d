#include "ui/screens/vpn_tab/without_keys_widget.h"

#include "app/app_state.h"
#include "backend/links_provider.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/picture.h"
#include "ui/shell/refresh_gate.h"
#include "ui/shell/screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kKeysPicture = QStringLiteral("assets/keys.webp");
const QString kDiskPicture = QStringLiteral("assets/fdd.webp");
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

WithoutKeysWidget::WithoutKeysWidget(Screens &screens, AppState &appState, LinksProvider &links, UrlOpener openUrl,
                                     QWidget *parent)
    : QWidget(parent),
      _screens(screens),
      _appState(appState),
      _links(links),
      _openUrl(std::move(openUrl)),
      _gate(new RefreshGate([this] { refresh(); }, this)) {
  BevelPanel *panel = BevelPanel::fill(this, kMaximumWidth);
  QVBoxLayout *column = panel->column();

  // The title bar of a small program window.
  column->addWidget(new FormHeader(kTitle, kKeysPicture, kHeaderIconHeight, false, false, QString(), panel));

  auto *disk = new Picture(kDiskPicture, {70, 70}, panel);
  column->addWidget(disk, 0, Qt::AlignHCenter);
  column->addSpacing(20);

  _description = new QLabel(panel);
  _description->setWordWrap(true);
  _description->setAlignment(Qt::AlignHCenter);
  applyTextStyle(*_description, withoutKeysStyle());
  // As wide as the row allows up to its greatest width, centred: a wrapped label left to its own
  // size hint would take a narrow column.
  auto *textRow = new QHBoxLayout;
  textRow->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  _description->setMaximumWidth(kTextMaximumWidth);
  textRow->addStretch(1);
  textRow->addWidget(_description, 1000);
  textRow->addStretch(1);
  column->addLayout(textRow);
  column->addSpacing(20);

  auto *buttons = new QWidget(panel);
  auto *buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(10);
  _qrButton = new MyButtonB(MyButtonB::Face::qrSymbol(), QString(), MyButtonB::kDefaultSize, buttons);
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
    _screens.openQrScreen();
  });
  connect(_enterKeyButton, &QAbstractButton::clicked, this, [this] {
    _screens.openKeyEditor(nullptr);
  });
  connect(_buyButton, &QAbstractButton::clicked, this, [this] {
    // The link is read at the moment of the press.
    const QString link = _links.botLink();
    if (!link.isEmpty() && _openUrl) _openUrl(QUrl(link));
  });

  _gate->watch(&_appState, &AppState::changed);
  refresh();
}

void WithoutKeysWidget::refresh() {
  const LocaleCustom &locale = _appState.localeCustom();
  setStyledText(*_description, locale.text(QStringLiteral("withoutKeyDescription")), withoutKeysStyle());
  // The text wraps within its greatest width; the panel is as tall as the wrapped text.
  _description->setMinimumHeight(0);
  _description->setMinimumHeight(_description->heightForWidth(kTextMaximumWidth));
  _enterKeyButton->setCaption(locale.text(QStringLiteral("enterKey")));
  _buyButton->setCaption(locale.text(QStringLiteral("buyNewKey")));
  _qrButton->setAccessibleName(locale.text(QStringLiteral("a11yQrCode")));
}
