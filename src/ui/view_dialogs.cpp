#include "ui/view_dialogs.h"

#include "ui/view_context.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcViewDialogs, "kelmo.dialogs")

// Until the dialog family is in place the texts go to the debug output and questions are answered
// with "stop".
namespace {
QCoro::Task<> completed() { co_return; }
QCoro::Task<std::optional<bool>> noAnswer() { co_return std::nullopt; }
}  // namespace

void showErrorText(ViewContext &, const QString &text) { qCDebug(lcViewDialogs).noquote() << "error:" << text; }

QCoro::Task<> showInformText(ViewContext &, const QString &text) {
  qCDebug(lcViewDialogs).noquote() << "info:" << text;
  return completed();
}

QCoro::Task<std::optional<bool>> askAlienKey(ViewContext &) { return noAnswer(); }

void showMaskingHelp(ViewContext &) {}

void showBetaNotice(ViewContext &, const UpdateLink &) {}

void openUpdateDialog(ViewContext &, const UpdateLink &) {}
