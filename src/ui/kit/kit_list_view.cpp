/*
 * Sets up the kit list without Qt selection or editing, and emits rowChosen only for rows the
 * model has under the root index.
 */
#include "ui/kit/kit_list_view.h"

#include "ui/kit/accessibility.h"

KitListView::KitListView(QWidget *parent) : QListView(parent) {
  installKitAccessibility();
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void KitListView::chooseRow(int row) {
  if (!model() || row < 0 || row >= model()->rowCount(rootIndex())) return;
  Q_EMIT rowChosen(row);
}
