#pragma once

// The program's one accessibility factory, installed once by the first control that needs it.
// It tells assistive technology how to see:
// - a KitButton: a push button with a press action (KitButtonAccessible);
// - a KitListView: a list whose rows are items with a press action, a checked and selected state
//   for the chosen row and a description (KitListAccessible);
// - any other widget whose class declares Q_CLASSINFO("accessibleRole", "<QAccessible::Role name>")
//   (a dialog frame, a card, a status indicator): a widget of that role, named by accessibleName().
// Later calls do nothing.
void installKitAccessibility();
