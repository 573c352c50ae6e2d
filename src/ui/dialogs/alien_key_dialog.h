#pragma once

#include "ui/dialogs/form_dialog.h"
#include "ui/shell/url_opener.h"

#include <qcoro/qcorotask.h>

#include <optional>

class LinksProvider;
class LocaleCustom;

// Warns before a key from outside the service is used: `buyKey` opens the shop and closes with
// false; `riskDataButton` (or `continue` for a Base64 body) closes with true.
class AlienKeyDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString kIcon = QStringLiteral("assets/alert.webp");

  // The shop's address is read from `links` when the button is pressed.
  AlienKeyDialog(const LocaleCustom &texts, LinksProvider &links, UrlOpener openUrl, bool isBase64 = false,
                 QWidget *parent = nullptr);
};
