#include "ui/dialogs/delete_key_dialog.h"

#include "app/locale_custom.h"
#include "ui/dialogs/dialog_content.h"

#include <memory>

DeleteKeyDialog::DeleteKeyDialog(const LocaleCustom &texts, std::function<void()> onDelete, QWidget *parent)
    : FormDialog(texts.text(QStringLiteral("deleteKey?")), QString(),
                 std::make_unique<DialogContent>(texts.text(QStringLiteral("notBeUndone")), nullptr,
                                                 QStringList{texts.text(QStringLiteral("yesDelete")), texts.text(QStringLiteral("noDelete"))}),
                 false, true, QString(), parent) {
  connect(body(), &DialogContent::buttonPressed, this,
          [this, onDelete = std::move(onDelete)](int index) {
            finish(index == 0);
            if (index == 0 && onDelete) onDelete();
          });
}
