#include "ui/screens/vpn_tab/vpn_tab.h"
#include "ui/kit/kit_scroll_bar.h"

#include "app/app_holders.h"
#include "keys/vpn_keys_provider.h"
#include "ui/shell/screens.h"
#include "ui/screens/key_card/key_card_new.h"
#include "ui/kit/palette.h"
#include "ui/kit/picture.h"
#include "ui/shell/refresh_gate.h"
#include "ui/screens/vpn_tab/without_keys_widget.h"

#include <QScrollBar>
#include <QVBoxLayout>

VpnTab::VpnTab(Screens &screens, VpnKeysProvider &keys, QWidget *parent)
    : QScrollArea(parent), _screens(screens), _keys(keys), _gate(new RefreshGate([this] { refresh(); }, this)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  useKitScrollBar(*this);
  _content = new ColouredArea(Palette::vpnTabBackground);
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(kMargin, kTopSpace, kMargin, 0);
  _column->setSpacing(0);
  setWidget(_content);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, Palette::vpnTabBackground);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);

  _gate->watch(&_keys, &VpnKeysProvider::changed);
  refresh();
}

VpnTab::~VpnTab() = default;

QList<KeyCardNew *> VpnTab::cards() const {
  QList<KeyCardNew *> out;
  for (int i = 0; i < _column->count(); ++i)
    if (auto *card = qobject_cast<KeyCardNew *>(_column->itemAt(i)->widget())) out << card;
  return out;
}

void VpnTab::refresh() {
  const QList<VpnKeyPtr> &keys = _keys.vpnKeys();

  // Take everything out of the column; what stays is put back in the new order.
  while (QLayoutItem *item = _column->takeAt(0)) delete item;

  QHash<QString, QPointer<KeyCardNew>> kept;
  QList<KeyCardNew *> order;
  for (const VpnKeyPtr &key : keys) {
    if (kept.contains(key->id)) continue;  // the same key twice shows once
    KeyCardNew *card = _cards.value(key->id);
    if (card) {
      card->setVpnKey(key);
    } else {
      AppHolders &holders = _screens.holders();
      card = new KeyCardNew(_screens, holders.appState, _keys, holders.connectionProvider,
                            _screens.services().timings.keyCard, key, _content);
    }
    kept.insert(key->id, card);
    order << card;
  }
  for (auto it = _cards.cbegin(); it != _cards.cend(); ++it)
    if (it.value() && !kept.contains(it.key())) delete it.value();
  _cards = kept;

  if (order.isEmpty()) {
    if (!_withoutKeys) {
      _withoutKeys = new WithoutKeysWidget(_screens, _screens.holders().appState, _screens.holders().linksProvider,
                                           _screens.services().openUrl, _content);
    }
    _column->addStretch(1);
    _column->addWidget(_withoutKeys, 0, Qt::AlignHCenter);
    _column->addSpacing(kMargin);
    _withoutKeys->show();
  } else {
    delete _withoutKeys;
    for (KeyCardNew *card : order) {
      _column->addWidget(card, 0, Qt::AlignHCenter);
      _column->addSpacing(kMargin);
    }
    _column->addStretch(1);
  }
}
