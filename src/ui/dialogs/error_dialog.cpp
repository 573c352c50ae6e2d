#include "ui/dialogs/error_dialog.h"

#include "app/locale_custom.h"
#include "ui/kit/palette.h"

#include <memory>

namespace {

std::unique_ptr<DialogContent> errorContent(const QString &text, const QList<DialogButton> &buttons) {
  QStringList shown;
  for (const DialogButton &button : buttons) shown.append(button.text);
  if (shown.isEmpty()) shown.append(ErrorDialog::kOk);
  return std::make_unique<DialogContent>(text, nullptr, shown);
}


}  // namespace

ErrorDialog::ErrorDialog(const LocaleCustom &texts, const QString &text, bool isWarning, bool popOnPress,
                         QList<DialogButton> buttons, QWidget *parent)
    : FormDialog(texts.text(isWarning ? QStringLiteral("warning") : QStringLiteral("error")),
                 isWarning ? kWarningIcon : kErrorIcon, errorContent(text, buttons), false, true, QString(), parent),
      _isWarning(isWarning),
      _popOnPress(popOnPress) {
  connect(body(), &DialogContent::buttonPressed, this,
          [this, buttons = std::move(buttons)](int index) {
            if (_popOnPress) finish(index);
            if (index < buttons.size() && buttons.at(index).action) buttons.at(index).action();
          });
}

Barrier ErrorDialog::barrier() { return Barrier{Palette::black, kBarrierOpacity, false}; }

OverlayHost::Options ErrorDialog::options() {
  OverlayHost::Options options = FormDialog::options(kVerticalMargin);
  options.barrier = barrier();
  return options;
}
