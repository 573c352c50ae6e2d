/*
 * Exposes a KitButton to assistive technology through Qt's widget interface, adding pressed and
 * checkable state and a press action. actionNames offers that action only while the button is
 * enabled and accepts taps. doAction runs it through activate() only on an enabled button, and
 * other action names go on to QAccessibleWidget.
 */
#include "ui/kit/kit_button_accessible.h"

#include "ui/kit/kit_button.h"

KitButtonAccessible::KitButtonAccessible(KitButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

KitButton *KitButtonAccessible::button() const { return static_cast<KitButton *>(widget()); }

QAccessible::State KitButtonAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.pressed = button()->isSunken();
  // A radio-style row tells which choice is made.
  if (button()->isCheckable()) {
    state.checkable = true;
    state.checked = button()->isChecked();
  }
  return state;
}

QStringList KitButtonAccessible::actionNames() const {
  QStringList names = QAccessibleWidget::actionNames();
  // Prepended so the press action comes before the base class's actions.
  if (button()->isEnabled() && button()->acceptsTaps()) names.prepend(pressAction());
  return names;
}

void KitButtonAccessible::doAction(const QString &actionName) {
  if (actionName == pressAction()) {
    if (button()->isEnabled()) button()->activate();
    return;
  }
  QAccessibleWidget::doAction(actionName);
}

QStringList KitButtonAccessible::keyBindingsForAction(const QString &actionName) const {
  if (actionName == pressAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
  return QAccessibleWidget::keyBindingsForAction(actionName);
}
