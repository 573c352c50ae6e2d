#include "ui/dialogs/change_connected_key_dialog.h"

#include "app/locale_custom.h"
#include "engine/connection_provider.h"
#include "ui/dialogs/dialog_content.h"

#include <QPointer>

#include <memory>

ChangeConnectedKeyDialog::ChangeConnectedKeyDialog(const LocaleCustom &texts, ConnectionProvider &connection,
                                                   QWidget *parent)
    : FormDialog(texts.text(QStringLiteral("warning")), kIcon,
                 std::make_unique<DialogContent>(texts.text(QStringLiteral("changeConnectedKeyDescr")), nullptr,
                                                 QStringList{texts.text(QStringLiteral("disconnect")), texts.text(QStringLiteral("notDisconnect"))}),
                 false, true, QString(), parent) {
  QPointer<ConnectionProvider> provider(&connection);
  connect(body(), &DialogContent::buttonPressed, this, [this, provider](int index) {
    if (index == 0) {
      // Started, not awaited: the disconnect runs on while the caller goes on.
      if (provider) provider->disconnect();
      finish(true);
    } else {
      finish(false);
    }
  });
}
