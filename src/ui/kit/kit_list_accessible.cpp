/*
 * Gives a KitListView and its rows accessible interfaces. KitListAccessible answers for the list
 * and creates RowAccessible objects in child() when they are first asked for, registering each
 * with QAccessible to get an id. The cache maps a row number to that id, and a cached interface is
 * reused only while its persistent index still points at the same row; otherwise it is deleted and
 * rebuilt. Rows read their name, description and checked state from the model's roles, and their
 * press action goes through KitListView::chooseRow.
 */
#include "ui/kit/kit_list_accessible.h"

#include "ui/kit/kit_list_view.h"

#include <QAccessibleActionInterface>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

namespace {

// One row of a kit list. It follows its row through a new order and is no longer valid once the
// row is gone.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  RowAccessible(KitListView *view, const QModelIndex &index) : _view(view), _index(index) {}

  // A row becomes invalid when the view is destroyed, because the QPointer goes null, or when its
  // row is removed, because the persistent index dies with it.
  bool isValid() const override { return _view && _index.isValid(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
  QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *focusChild() const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name: {
        const QVariant name = _index.data(Qt::AccessibleTextRole);
        // An AccessibleTextRole that is set wins over DisplayRole, even when it holds an empty
        // string; only an unset role falls back.
        return name.isValid() ? name.toString() : _index.data(Qt::DisplayRole).toString();
      }
      case QAccessible::Description:
        return _index.data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString &) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect area = _view->visualRect(_index);
    return QRect(_view->viewport()->mapToGlobal(area.topLeft()), area.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.checkable = true;
    // The view has no Qt selection, so the check role stands for both checked and selected.
    const bool chosen = _index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    state.checked = chosen;
    state.selected = chosen;
    // A row is reported as focused only while the view has keyboard focus and this row is the
    // current index.
    state.focused = _view->hasFocus() && _view->currentIndex() == QModelIndex(_index);
    // A row scrolled out of the viewport is invisible even while the view itself is shown.
    if (!_view->isVisible() || !_view->viewport()->rect().intersects(_view->visualRect(_index))) state.invisible = true;
    if (!_view->isEnabled()) state.disabled = true;
    return state;
  }

  void *interface_cast(QAccessible::InterfaceType type) override {
    // Only the action interface is offered; every other interface type gives null.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid() || !_view->isEnabled()) return {};
    return {pressAction(), setFocusAction()};
  }
  void doAction(const QString &actionName) override {
    if (!isValid() || !_view->isEnabled()) return;
    if (actionName == setFocusAction()) {
      _view->setCurrentIndex(_index);
      _view->setFocus(Qt::OtherFocusReason);
    } else if (actionName == pressAction()) {
      // chooseRow checks the row against the model again before it emits rowChosen.
      _view->chooseRow(_index.row());
    }
  }
  QStringList keyBindingsForAction(const QString &actionName) const override {
    if (actionName == pressAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
    return {};
  }

  // Gives -1 once the row is gone, which child() treats as a mismatch for any index.
  int row() const { return _index.isValid() ? _index.row() : -1; }

 private:
  QPointer<KitListView> _view;
  QPersistentModelIndex _index;
};

}  // namespace

KitListAccessible::KitListAccessible(KitListView *view) : QAccessibleWidget(view, QAccessible::List) {}

KitListAccessible::~KitListAccessible() {
  for (QAccessible::Id id : std::as_const(_rows)) QAccessible::deleteAccessibleInterface(id);
}

KitListView *KitListAccessible::view() const { return static_cast<KitListView *>(widget()); }

int KitListAccessible::childCount() const {
  const QAbstractItemModel *model = view()->model();
  // Counts only the rows under the root index; with no model there are no children.
  return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface *KitListAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Example: after row 0 is removed, the interface cached under 3 now reports row 2, so a request
  // for 3 deletes it and builds a new one for the item now at row 3.
  if (auto found = _rows.find(index); found != _rows.end()) {
    // A null lookup, meaning the id is no longer registered, also falls through to replacement.
    auto *cached = static_cast<RowAccessible *>(QAccessible::accessibleInterface(*found));
    if (cached && cached->row() == index) return cached;
    // The row moved or went away: its interface no longer stands for this place.
    QAccessible::deleteAccessibleInterface(*found);
    _rows.erase(found);
  }
  // Column 0 under the root index; the persistent index inside lets the interface follow later
  // moves of its row.
  auto *row = new RowAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
  _rows.insert(index, QAccessible::registerAccessibleInterface(row));
  return row;
}

int KitListAccessible::indexOfChild(const QAccessibleInterface *child) const {
  // The role and parent checks keep out interfaces that are not this list's rows before the
  // static_cast.
  if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
  return static_cast<const RowAccessible *>(child)->row();
}

QAccessibleInterface *KitListAccessible::childAt(int x, int y) const {
  // Screen coordinates are mapped into the viewport, because indexAt works in viewport
  // coordinates.
  const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
  return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *KitListAccessible::focusChild() const {
  const QModelIndex current = view()->currentIndex();
  return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}
