#include "keys/vless_location_new.h"
#include "support/save_png.h"
#include "ui/kit/asset_pictures.h"
#include "ui/kit/fonts.h"
#include "ui/kit/text_styles.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QResource>

namespace {

// Every picture the screens load by path, apart from the flags.
const char *const kPictures[] = {
    "assets/add.webp",
    "assets/alert.webp",
    "assets/anchor.webp",
    "assets/close.webp",
    "assets/cyber_kelmo.webp",
    "assets/error.webp",
    "assets/fdd.webp",
    "assets/Home.webp",
    "assets/Incognito.png",
    "assets/Incognito.webp",
    "assets/keys.webp",
    "assets/Messages.webp",
    "assets/Notes.webp",
    "assets/paste.webp",
    "assets/question.png",
    "assets/radioButton.png",
    "assets/radioButtonActive.png",
    "assets/refresh.webp",
    "assets/settings.webp",
    "assets/sort.webp",
    "assets/speed.png",
    "assets/TG.webp",
    "assets/Translate.webp",
    "assets/tumblr.png",
    "assets/update.webp",
    "assets/win.webp",
    "assets/world.png",
    "assets/world_disabled.png",
    "assets/flags/notfound.webp",
    "assets/app_icon.ico",
};

// Read the way the screens read them: by asset path, from the resources.
QImage load(const QString &assetPath) { return assetPixmap(assetPath).toImage(); }

// The sheet a person can look at: every picture and flag, then both faces in both languages.
void saveSheet(const QList<QImage> &images) {
  const int cell = 48, columns = 16;
  const int rows = int((images.size() + columns - 1) / columns);
  QImage sheet(columns * cell, rows * cell + 150, QImage::Format_ARGB32);
  sheet.fill(QColor(0xC3, 0xC3, 0xC3));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < images.size(); ++i) {
    const QRect box((i % columns) * cell + 4, (i / columns) * cell + 4, cell - 8, cell - 8);
    const QSize size = images[i].size().scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(box.topLeft(), size), images[i]);
  }
  const QString sample = QStringLiteral("Kelmo VPN — Подключить ключ, Ёё № 0123");
  int y = rows * cell + 30;
  for (const QString &family : {kKelmoFamily, kRobotoMonoFamily}) {
    for (const int weight : {int(QFont::Normal), int(QFont::Bold)}) {
      QFont font(family);
      font.setPixelSize(18);
      font.setWeight(QFont::Weight(weight));
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(8, y, sample);
      y += 30;
    }
  }
  painter.end();
  savePng(sheet, QStringLiteral("assets"));
}

QString russianLetters() {
  QString letters;
  for (char16_t c = u'А'; c <= u'я'; ++c) letters.append(QChar(c));
  return letters + QStringLiteral("Ёё№«»");
}

class AssetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(Fonts::registerFonts()); }
};

TEST_F(AssetsTest, EveryLocationHasBothFlags) {
  QList<QImage> sheet;
  for (const VlessLocationNew location : VlessLocations::all()) {
    const QImage rect = load(VlessLocations::flagImage(location));
    const QImage circle = load(VlessLocations::circleFlagImage(location));
    ASSERT_FALSE(rect.isNull()) << VlessLocations::flagImage(location).toStdString();
    ASSERT_FALSE(circle.isNull()) << VlessLocations::circleFlagImage(location).toStdString();
    // Rows size the flag box by a 30-unit-high flag and fall back to a 45 × 30 globe: 3:2.
    EXPECT_EQ(rect.width() * 2, rect.height() * 3) << VlessLocations::flagImage(location).toStdString();
    EXPECT_GE(rect.height(), 60);
    EXPECT_EQ(circle.width(), circle.height());
    EXPECT_GE(circle.width(), 32);
    // The disc leaves the corners clear.
    EXPECT_EQ(qAlpha(circle.pixel(0, 0)), 0) << VlessLocations::circleFlagImage(location).toStdString();
    sheet << rect << circle;
  }
  for (const char *path : kPictures) {
    const QImage image = load(QString::fromLatin1(path));
    ASSERT_FALSE(image.isNull()) << path;
    sheet << image;
  }
  saveSheet(sheet);
}

TEST_F(AssetsTest, NamedPicturesLoad) {
  for (const char *path : kPictures) {
    SCOPED_TRACE(path);
    const QImage image = load(QString::fromLatin1(path));
    ASSERT_FALSE(image.isNull());
    // Drawn at up to 70 units: at least twice that many pixels keeps them sharp on a 2× screen,
    // apart from the small marks, which are never drawn larger than 24 units.
    EXPECT_GE(image.height(), 32);
  }
  // The "no flag" picture sizes the flag box: it must have a flag's shape.
  const QImage notFound = load(QStringLiteral("assets/flags/notfound.webp"));
  EXPECT_EQ(notFound.width() * 2, notFound.height() * 3);
}

TEST_F(AssetsTest, APictureDrawnSmallIsKeptAtTheSizeItIsDrawn) {
  // The area, the screen's pixel ratio, and the pixels the held picture must have.
  const struct {
    const char *path;
    QSizeF area;
    qreal ratio;
    QSize pixels;
  } cases[] = {
      {"assets/cyber_kelmo.webp", {40, 40}, 1, {40, 40}},     // the header's logo, 192 px
      {"assets/cyber_kelmo.webp", {28, 28}, 2, {56, 56}},     // the tab's, on a 2x screen
      {"assets/settings.webp", {30, 20}, 1, {20, 20}},        // fitted, not stretched
      {"assets/refresh.webp", {64, 64}, 1, {64, 64}},         // no smaller: the picture itself
      {"assets/flags/notfound.webp", {300, 300}, 1.5, {}},    // larger: the picture itself
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.area.width()) + "@" + std::to_string(c.ratio));
    const QString path = QString::fromLatin1(c.path);
    const QPixmap whole = assetPixmap(path);
    const QPixmap held = assetPixmapFor(path, c.area, c.ratio);
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.size(), c.pixels.isEmpty() ? whole.size() : c.pixels);
    // Drawn into its area it gives the pixels the whole picture gives.
    const auto drawn = [&c](const QPixmap &picture) {
      QImage image((c.area * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(c.ratio);
      image.fill(Qt::white);
      QPainter painter(&image);
      drawPictureFitted(painter, QRectF(QPointF(), c.area), picture);
      painter.end();
      return image;
    };
    EXPECT_EQ(drawn(held), drawn(whole));
  }
  EXPECT_TRUE(assetPixmapFor(QStringLiteral("assets/missing.webp"), {40, 40}, 1).isNull());
}

TEST_F(AssetsTest, OnlyRunTimeFilesAreResources) {
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/kelmo-Regular.ttf")));
  for (const char *path :
       {":/assets/source", ":/assets/source/pictures/palette.txt", ":/assets/source/flags/locations.tsv",
        ":/assets/fonts/LICENSE-kelmo.txt", ":/assets/flags/LICENSE-country-flag-icons.txt", ":/assets/README.md"}) {
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(path))) << path;
  }
}

TEST_F(AssetsTest, ResourcesAreReadWhereTheyLie) {
  // Unpacking one at start would load the decompressor and keep a copy: the fonts are used in place.
  int files = 0;
  for (QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    if (path.startsWith(QStringLiteral(":/qt-project.org"))) continue;  // Qt's own
    ++files;
    EXPECT_EQ(QResource(path).compressionAlgorithm(), QResource::NoCompression) << path.toStdString();
  }
  EXPECT_GT(files, 100);
}

TEST_F(AssetsTest, BothFamiliesResolveWithCyrillic) {
  // Registering again neither fails nor adds the faces twice.
  EXPECT_TRUE(Fonts::registerFonts());
  const QString letters = russianLetters();
  for (const QString &family : {kKelmoFamily, kRobotoMonoFamily}) {
    for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
      SCOPED_TRACE(family.toStdString() + " " + std::to_string(int(weight)));
      QFont font(family);
      font.setPixelSize(16);
      font.setWeight(weight);
      EXPECT_EQ(QFontInfo(font).family(), family);
      const QFontMetrics metrics(font);
      const QRawFont raw = QRawFont::fromFont(font);
      ASSERT_TRUE(raw.isValid());
      EXPECT_EQ(raw.familyName(), family);
      for (const QChar c : letters) {
        EXPECT_TRUE(metrics.inFont(c)) << QString(c).toStdString();
        EXPECT_TRUE(raw.supportsCharacter(c)) << QString(c).toStdString();
      }
    }
  }
  // Body text in bold has a real bold face, not a smeared regular one.
  QFont bold(kRobotoMonoFamily);
  bold.setBold(true);
  EXPECT_EQ(QRawFont::fromFont(bold).weight(), QFont::Bold);
  // The body face is monospaced in both scripts.
  const QFontMetrics mono{QFont(kRobotoMonoFamily)};
  EXPECT_EQ(mono.horizontalAdvance(QStringLiteral("WWWW")), mono.horizontalAdvance(QStringLiteral("Щщ.i")));
}

}  // namespace
