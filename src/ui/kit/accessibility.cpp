#include "ui/kit/accessibility.h"

#include "ui/kit/kit_button.h"
#include "ui/kit/kit_button_accessible.h"
#include "ui/kit/kit_list_accessible.h"
#include "ui/kit/kit_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaClassInfo>
#include <QMetaEnum>

#include <optional>

namespace {

constexpr char kRoleInfo[] = "accessibleRole";

// The role a class declares for itself, if it declares one.
std::optional<QAccessible::Role> declaredRole(const QMetaObject *meta) {
  const int at = meta->indexOfClassInfo(kRoleInfo);
  if (at < 0) return std::nullopt;
  bool known = false;
  const int value = QMetaEnum::fromType<QAccessible::Role>().keyToValue(meta->classInfo(at).value(), &known);
  if (!known) return std::nullopt;
  return QAccessible::Role(value);
}

// Qt asks once per class of the object's hierarchy, most derived first: everything is decided on
// the first question, so that a role declared by a class wins over Qt's interface for its base.
QAccessibleInterface *kitFactory(const QString &className, QObject *object) {
  if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
    return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  if (auto *button = qobject_cast<KitButton *>(widget)) return new KitButtonAccessible(button);
  if (auto *list = qobject_cast<KitListView *>(widget)) return new KitListAccessible(list);
  if (const std::optional<QAccessible::Role> role = declaredRole(widget->metaObject()))
    return new QAccessibleWidget(widget, *role);
  return nullptr;
}

}  // namespace

void installKitAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(kitFactory);
    return true;
  }();
  Q_UNUSED(installed);
}
