#include "ui/dialogs/inform_dialog.h"

#include <memory>

namespace {

std::unique_ptr<DialogContent> informContent(const QString &text, const QList<DialogButton> &buttons) {
  QStringList shown;
  for (const DialogButton &button : buttons) shown.append(button.text);
  if (shown.isEmpty()) shown.append(InformDialog::kOk);
  return std::make_unique<DialogContent>(text, nullptr, shown);
}

}  // namespace

InformDialog::InformDialog(const QString &text, QList<DialogButton> buttons, QWidget *parent)
    : FormDialog(kTitle, kIcon, informContent(text, buttons), false, true, QString(), parent) {
  connect(body(), &DialogContent::buttonPressed, this,
          [this, buttons = std::move(buttons)](int index) {
            finish(index);
            if (index < buttons.size() && buttons.at(index).action) buttons.at(index).action();
          });
}

OverlayHost::Options InformDialog::options() { return FormDialog::options(kVerticalMargin); }
