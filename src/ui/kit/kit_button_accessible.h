#pragma once

#include <QAccessibleWidget>

class KitButton;

// How assistive technology sees a kit button: a push button named by its accessible name, with a
// press action that runs the control's action as a click would, and none while the control is
// busy. Qt's own button interface presses through animateClick(), whose delayed click would get
// past a busy control.
class KitButtonAccessible : public QAccessibleWidget {
 public:
  explicit KitButtonAccessible(KitButton *button);

  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString &actionName) override;
  QStringList keyBindingsForAction(const QString &actionName) const override;

 private:
  KitButton *button() const;
};
