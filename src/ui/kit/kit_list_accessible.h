#pragma once

#include <QAccessibleWidget>
#include <QHash>

class KitListView;

// How assistive technology sees a kit list: a list whose children are its rows, in row order
// (see KitListView for what a row says). Row interfaces are made when first asked for and kept
// while their row stays where it was.
class KitListAccessible : public QAccessibleWidget {
 public:
  explicit KitListAccessible(KitListView *view);
  ~KitListAccessible() override;

  int childCount() const override;
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *focusChild() const override;

 private:
  KitListView *view() const;

  // Row -> the id of its interface.
  mutable QHash<int, QAccessible::Id> _rows;
};
