#include "ui/kit/fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QResource>

namespace {

Q_LOGGING_CATEGORY(lcFonts, "kelmo.fonts")

// The font files are built into the program uncompressed (see src/CMakeLists.txt), so the font
// database and FreeType read them where they lie. Added by file name, a font would be read into
// memory twice (once by the database, once more for each face drawn): about 0.9 MB held for 300 KB
// of fonts.
QByteArray resourceBytes(const QString &path) {
  const QResource resource(path);
  if (!resource.isValid()) return {};
  if (resource.compressionAlgorithm() != QResource::NoCompression) return resource.uncompressedData();
  return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
}

bool loadFonts() {
  const QStringList files = {
      QStringLiteral(":/assets/fonts/kelmo-Regular.ttf"),
      QStringLiteral(":/assets/fonts/robotoMono-Regular.ttf"),
      QStringLiteral(":/assets/fonts/robotoMono-Bold.ttf"),
  };
  bool ok = true;
  for (const QString &file : files) {
    const QByteArray bytes = resourceBytes(file);
    if (bytes.isEmpty() || QFontDatabase::addApplicationFontFromData(bytes) < 0) {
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
