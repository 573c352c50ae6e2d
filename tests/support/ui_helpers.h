#pragma once

// Helpers for interface tests: finding controls the way assistive technology sees them, and typing
// keys the way the window system delivers them.

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui_test {

// Every accessible interface under `root` (itself included), depth first in child order. Hidden
// controls are left out (and so is everything under them) unless `withHidden`.
inline QList<QAccessibleInterface *> accessibleTree(QObject *root, bool withHidden = false) {
  QList<QAccessibleInterface *> found;
  const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
    if (!node || (!withHidden && node->state().invisible)) return;
    found.append(node);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(root));
  return found;
}

// The visible interfaces under `root` with this role (and this name, when one is given).
inline QList<QAccessibleInterface *> findAccessible(QObject *root, QAccessible::Role role,
                                                    const QString &name = QString()) {
  QList<QAccessibleInterface *> found;
  for (QAccessibleInterface *node : accessibleTree(root)) {
    if (node->role() == role && (name.isNull() || node->text(QAccessible::Name) == name)) found.append(node);
  }
  return found;
}

// The one visible widget under `root` with this role and name; null when there is none or more.
template <typename W = QWidget>
W *findWidget(QObject *root, QAccessible::Role role, const QString &name) {
  const QList<QAccessibleInterface *> found = findAccessible(root, role, name);
  if (found.size() != 1) return nullptr;
  return qobject_cast<W *>(found.first()->object());
}

// The names of the visible interfaces with this role under `root`, in tree order.
inline QStringList accessibleNames(QObject *root, QAccessible::Role role) {
  QStringList names;
  for (QAccessibleInterface *node : findAccessible(root, role)) names.append(node->text(QAccessible::Name));
  return names;
}

// Where the window system sends a key now: the control that has the focus, else the window.
inline QWidget *keyTarget(QWidget *window) {
  QWidget *focused = QApplication::focusWidget();
  return focused && focused->window() == window ? focused : window;
}

inline void typeKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(keyTarget(window), key, modifiers);
}

// A dialog's result as awaitTask() gives it once the dialog has closed: closing with none is an
// engaged outer optional holding an empty inner one.
template <typename T>
std::optional<std::optional<T>> closedWith(std::optional<T> result) {
  return std::optional<std::optional<T>>(std::in_place, result);
}

// Lets pending layouts and repaints happen, as the event loop does before the next frame is shown
// (a picture taken right after a change would show the layout half done).
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

// A left click in the middle of `widget`, or at `position` in its coordinates.
inline void click(QWidget *widget, QPoint position = QPoint()) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, position.isNull() ? widget->rect().center() : position);
}

}  // namespace ui_test
