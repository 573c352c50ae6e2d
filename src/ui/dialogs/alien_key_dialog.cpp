#include "ui/dialogs/alien_key_dialog.h"

#include "app/locale_custom.h"
#include "backend/links_provider.h"
#include "ui/dialogs/dialog_content.h"

#include <QPointer>

#include <memory>

namespace {

std::unique_ptr<DialogContent> alienContent(const LocaleCustom &texts, bool isBase64) {
  const QString text = texts.text(isBase64 ? QStringLiteral("base64KeyDescr") : QStringLiteral("alienKeyDescr"));
  const QString goOn = texts.text(isBase64 ? QStringLiteral("continue") : QStringLiteral("riskDataButton"));
  return std::make_unique<DialogContent>(
      text, nullptr, QStringList{texts.text(QStringLiteral("buyKey")), goOn});
}

}  // namespace

AlienKeyDialog::AlienKeyDialog(const LocaleCustom &texts, LinksProvider &links, UrlOpener openUrl, bool isBase64,
                               QWidget *parent)
    : FormDialog(texts.text(QStringLiteral("warning")), kIcon, alienContent(texts, isBase64), false, true, QString(),
                 parent) {
  QPointer<LinksProvider> provider(&links);
  connect(body(), &DialogContent::buttonPressed, this,
          [this, provider, openUrl = std::move(openUrl)](int index) {
            if (index == 0) {
              if (provider && openUrl) openUrl(QUrl(provider->buyLink()));
              finish(false);
            } else {
              finish(true);
            }
          });
}
