#pragma once

#include "ui/screens/vpn_tab/without_keys_widget.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

class KeyCardNew;
class Screens;
class VpnKeysProvider;
class QVBoxLayout;
class RefreshGate;

// The VPN tab: one key card per stored key, in the store's order, from the top; or, with no key,
// the no-keys panel at the bottom. Rebuilt when the key store notifies; a card whose key stays
// keeps its state (a refresh under way, for one), since cards are kept by key id.
class VpnTab : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kTopSpace = 15;
  static constexpr int kMargin = 15;

  VpnTab(Screens &screens, VpnKeysProvider &keys, QWidget *parent = nullptr);
  ~VpnTab() override;

  void refresh();

  // The cards in the order shown.
  QList<KeyCardNew *> cards() const;
  WithoutKeysWidget *withoutKeysWidget() const { return _withoutKeys; }

 private:
  Screens &_screens;
  VpnKeysProvider &_keys;
  RefreshGate *_gate;
  QWidget *_content;
  QVBoxLayout *_column;
  QHash<QString, QPointer<KeyCardNew>> _cards;  // by key id
  QPointer<WithoutKeysWidget> _withoutKeys;
};
