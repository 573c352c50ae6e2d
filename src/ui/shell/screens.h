#pragma once

#include "keys/vpn_key_new.h"
#include "ui/shell/screen_host.h"
#include "ui/shell/view_services.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppContext;
class AppHolders;
class ChangeLocationDialog;
class DiagnosticsScreen;
class KeyPageNew;
class LocaleCustom;
class NewVersionDialog;
class QrAddingKeyScreen;
class SettingsScreen;
struct UpdateLink;

// The one way to open anything of the product: its pages, its dialogs, the location picker and the
// update dialog. It knows the holders and services each screen is built with, so a view that opens
// another names only what it opens. Every route takes the focus from the opener first.
class Screens : public ScreenHost {
  Q_OBJECT
 public:
  Screens(MainWindow &window, AppContext &context, AppHolders &holders, ViewServices services,
          QObject *parent = nullptr);

  AppContext &context() const { return _context; }
  AppHolders &holders() const { return _holders; }
  const ViewServices &services() const { return _services; }
  const LocaleCustom &texts() const;

  // Pages.
  SettingsScreen *openSettings();
  // The key editor for `key`; none makes a new key.
  KeyPageNew *openKeyEditor(VpnKeyPtr key);
  // A new key's editor with `link` in its key field, checked as if pasted; added only when saved.
  KeyPageNew *openLink(const QString &link);
  QrAddingKeyScreen *openQrScreen();
  // The last lines of the program's and the cores' logs.
  DiagnosticsScreen *openDiagnostics();

  // Over the window.
  ChangeLocationDialog *openLocationPicker(VpnKeyPtr key);
  NewVersionDialog *openUpdateDialog(const UpdateLink &link);
  // The warning of a forbidden build, which cannot be dismissed, on a layer with `options`; its
  // update button opens the update dialog over it for the offer's first link.
  OverlayLayer *openForbiddenWarning(OverlayHost::Options options);

  // Dialogs.
  // An error with one "OK"; not waited for.
  void showError(const QString &text);
  // Information with one "OK"; completes when it has closed.
  QCoro::Task<> inform(const QString &text);
  // The warning before a key from outside the service is used: true only when the user goes on.
  // `pasted` for links pasted as they are (never the service's word).
  QCoro::Task<std::optional<bool>> askAlienKey(bool pasted = false);
  // Before the connected key is changed or deleted: true once the user chose to disconnect.
  QCoro::Task<std::optional<bool>> askChangeConnectedKey();
  // Before a key is deleted: true when the user deleted it (`onDelete` has run by then).
  QCoro::Task<std::optional<bool>> askDeleteKey(std::function<void()> onDelete);
  // What traffic masking is.
  void showMaskingHelp();
  // The beta notice before an update to a beta build: its update button opens the update dialog.
  void showBetaNotice(const UpdateLink &link);

 private:
  QString text(const char *key) const;

  AppContext &_context;
  AppHolders &_holders;
  const ViewServices _services;
};
