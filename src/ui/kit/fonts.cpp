#include "ui/kit/fonts.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcFonts, "kelmo.fonts")

bool loadFonts() {
  const QStringList files = {
      QStringLiteral(":/assets/fonts/kelmo-Regular.ttf"),
      QStringLiteral(":/assets/fonts/robotoMono-Regular.ttf"),
      QStringLiteral(":/assets/fonts/robotoMono-Bold.ttf"),
  };
  bool ok = true;
  for (const QString &file : files) {
    if (QFontDatabase::addApplicationFont(file) < 0) {
      qCDebug(lcFonts) << "font not loaded:" << file;
      ok = false;
    }
  }
  return ok;
}

}  // namespace

namespace Fonts {

bool registerFonts() {
  // Adding the same file twice would list every face twice in the font database.
  static const bool loaded = loadFonts();
  return loaded;
}

}  // namespace Fonts
