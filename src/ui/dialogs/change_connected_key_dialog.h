#pragma once

#include "ui/dialogs/form_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectionProvider;
class LocaleCustom;

// Tells the user that a connected key cannot be changed or deleted: `disconnect` starts the
// disconnect (without waiting for it) and closes with true; `notDisconnect` closes with false.
class ChangeConnectedKeyDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString kIcon = QStringLiteral("assets/alert.webp");

  ChangeConnectedKeyDialog(const LocaleCustom &texts, ConnectionProvider &connection, QWidget *parent = nullptr);
};
