#pragma once

#include "ui/dialogs/form_dialog.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class LocaleCustom;

// Asks before a key is deleted: `yesDelete` closes with true and then runs `onDelete`; `noDelete`
// closes with false.
class DeleteKeyDialog : public FormDialog {
  Q_OBJECT
 public:
  DeleteKeyDialog(const LocaleCustom &texts, std::function<void()> onDelete, QWidget *parent = nullptr);
};
