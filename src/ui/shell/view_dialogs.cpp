#include "ui/shell/view_dialogs.h"

#include "app/app_state.h"
#include "backend/app_version.h"
#include "backend/app_version_provider.h"
#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/form_dialog.h"
#include "ui/dialogs/inform_dialog.h"
#include "ui/dialogs/new_version_dialog.h"
#include "ui/shell/main_window.h"
#include "ui/shell/view_context.h"

namespace {

QCoro::Task<> untilClosed(QCoro::Task<std::optional<int>> dialog) { co_await std::move(dialog); }

QString text(ViewContext &context, const char *key) { return context.appState.localeCustom().text(QLatin1String(key)); }

}  // namespace

void showErrorText(ViewContext &context, const QString &text) {
  showErrorDialog(context.window.overlays(), context.appState.localeCustom(), text);
}

QCoro::Task<> showInformText(ViewContext &context, const QString &text) {
  return untilClosed(InformDialog::show(context.window.overlays(), text));
}

QCoro::Task<std::optional<bool>> askAlienKey(ViewContext &context) {
  return AlienKeyDialog::show(context.window.overlays(), context.appState.localeCustom(), context.linksProvider,
                              context.openUrl);
}

void showMaskingHelp(ViewContext &context) {
  auto content = std::make_unique<DialogContent>(text(context, "trafficMaskingDescr"), nullptr, QList<FormDialogButton>{});
  auto dialog = std::make_unique<FormDialog>(text(context, "masking(sni)"), QString(), std::move(content), true, true,
                                             QStringLiteral("Close"));
  FormDialog::show<bool>(context.window.overlays(), std::move(dialog));
}

void showBetaNotice(ViewContext &context, const UpdateLink &link) {
  ViewContext *views = &context;
  InformDialog::show(context.window.overlays(), text(context, "betaVersionNotificationWindows"),
                     {DialogButton{capitalize(text(context, "update")), [views, link] { openUpdateDialog(*views, link); }},
                      DialogButton{text(context, "close"), {}}});
}

void openUpdateDialog(ViewContext &context, const UpdateLink &link) {
  NewVersionDialog::show(context.window.overlays(), context.appState.localeCustom(), context.settings,
                         context.paths.runtime, link);
}

OverlayLayer *openForbiddenWarning(ViewContext &context, OverlayHost::Options options) {
  ViewContext *views = &context;
  // The update button reads the offer when it is pressed; the warning stays where it is.
  const auto update = [views] {
    const std::optional<AppVersion> &offer = views->appVersionProvider.newVersion();
    if (!offer) return;
    if (const std::optional<UpdateLink> link = offer->firstLink()) openUpdateDialog(*views, *link);
  };
  auto warning = std::make_unique<ErrorDialog>(context.appState.localeCustom(), text(context, "isForbiddenVersionDescr"),
                                               true, false, QList<DialogButton>{{text(context, "update"), update}});
  options.placement = ErrorDialog::options().placement;
  return context.window.overlays().open(std::move(warning), std::move(options));
}
