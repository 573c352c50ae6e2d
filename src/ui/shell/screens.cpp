#include "ui/shell/screens.h"

#include "app/app_context.h"
#include "app/app_holders.h"
#include "backend/app_version.h"
#include "backend/update_download.h"
#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/change_connected_key_dialog.h"
#include "ui/dialogs/delete_key_dialog.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/form_dialog.h"
#include "ui/dialogs/inform_dialog.h"
#include "ui/dialogs/new_version_dialog.h"
#include "ui/screens/diagnostics/diagnostics_screen.h"
#include "ui/screens/key_editor/key_page_new.h"
#include "ui/screens/location_picker/change_location_dialog.h"
#include "ui/screens/qr/qr_adding_key_screen.h"
#include "ui/screens/settings/settings_screen.h"

Screens::Screens(MainWindow &window, AppContext &context, AppHolders &holders, ViewServices services, QObject *parent)
    : ScreenHost(window, parent), _context(context), _holders(holders), _services(std::move(services)) {}

const LocaleCustom &Screens::texts() const { return _holders.appState.localeCustom(); }

QString Screens::text(const char *key) const { return texts().text(QLatin1String(key)); }

SettingsScreen *Screens::openSettings() {
  return push(std::make_unique<SettingsScreen>(*this, _holders.appState, _holders.connectionProvider,
                                               _holders.appVersionProvider));
}

KeyPageNew *Screens::openKeyEditor(VpnKeyPtr key) {
  return push(std::make_unique<KeyPageNew>(*this, _holders.appState, _holders.vpnKeysProvider,
                                           _holders.connectionProvider, _services.extract, std::move(key),
                                           _services.timings.keyEditor));
}

KeyPageNew *Screens::openLink(const QString &link) {
  KeyPageNew *editor = openKeyEditor(nullptr);
  editor->pasteText(link);
  return editor;
}

QrAddingKeyScreen *Screens::openQrScreen() {
  return push(std::make_unique<QrAddingKeyScreen>(*this, _holders.appState, _holders.vpnKeysProvider,
                                                  _services.timings.qr));
}

DiagnosticsScreen *Screens::openDiagnostics() {
  return push(std::make_unique<DiagnosticsScreen>(*this, _holders.appState,
                                                  DiagnosticsScreen::programLogs(_services.paths.runtime),
                                                  _services.timings.diagnostics));
}

ChangeLocationDialog *Screens::openLocationPicker(VpnKeyPtr key) {
  auto picker = std::make_unique<ChangeLocationDialog>(_holders.appState, _holders.connectionProvider, std::move(key),
                                                       _services.timings.picker);
  ChangeLocationDialog *shown = picker.get();
  open(std::move(picker), ChangeLocationDialog::options());
  return shown;
}

NewVersionDialog *Screens::openUpdateDialog(const UpdateLink &link) {
  auto dialog = std::make_unique<NewVersionDialog>(*this, texts(), _context.settings, _services.paths.runtime, link);
  NewVersionDialog *shown = dialog.get();
  open(std::move(dialog), FormDialog::options());
  return shown;
}

OverlayLayer *Screens::openForbiddenWarning(OverlayHost::Options options) {
  // The update button reads the offer when it is pressed; the warning stays where it is.
  const auto update = [this] {
    const std::optional<AppVersion> &offer = _holders.appVersionProvider.newVersion();
    if (!offer) return;
    if (const std::optional<UpdateLink> link = offer->firstLink()) openUpdateDialog(*link);
  };
  auto warning = std::make_unique<ErrorDialog>(texts(), text("isForbiddenVersionDescr"), true, false,
                                               QList<DialogButton>{{text("update"), update}});
  options.placement = ErrorDialog::options().placement;
  return open(std::move(warning), std::move(options));
}

void Screens::showError(const QString &message) {
  ask(std::make_unique<ErrorDialog>(texts(), message, false, true), ErrorDialog::options());
}

QCoro::Task<> Screens::inform(const QString &message) {
  return untilClosed(ask(std::make_unique<InformDialog>(message), InformDialog::options()));
}

QCoro::Task<std::optional<bool>> Screens::askAlienKey(bool pasted) {
  return ask(std::make_unique<AlienKeyDialog>(texts(), _holders.linksProvider, _services.openUrl, pasted),
                   FormDialog::options());
}

QCoro::Task<std::optional<bool>> Screens::askChangeConnectedKey() {
  return ask(std::make_unique<ChangeConnectedKeyDialog>(texts(), _holders.connectionProvider),
                   FormDialog::options());
}

QCoro::Task<std::optional<bool>> Screens::askDeleteKey(std::function<void()> onDelete) {
  return ask(std::make_unique<DeleteKeyDialog>(texts(), std::move(onDelete)), FormDialog::options());
}

void Screens::showMaskingHelp() {
  auto content = std::make_unique<DialogContent>(text("trafficMaskingDescr"), nullptr, QStringList());
  auto dialog = std::make_unique<FormDialog>(text("masking(sni)"), QString(), std::move(content), true, true,
                                             text("close"));
  ask(std::move(dialog), FormDialog::options());
}

void Screens::showBetaNotice(const UpdateLink &link) {
  auto notice = std::make_unique<InformDialog>(
      text("betaVersionNotificationWindows"),
      QList<DialogButton>{{capitalize(text("update")), [this, link] { openUpdateDialog(link); }},
                          {text("close"), {}}});
  ask(std::move(notice), InformDialog::options());
}
