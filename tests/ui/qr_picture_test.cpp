// Reading a key's QR code out of a picture: one code gives its text; none, several, a picture too
// large or not a picture at all say so.
#include "ui/screens/key_editor/qr_picture.h"

#include "support/qr_pictures.h"
#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

using Outcome = QrPictureReading::Outcome;

const QString kLink = QStringLiteral("vless://0b8e2f4c-4d8a-4c1e-9f3a-2b7d6e5a1c90@example.org:443?security=reality"
                                     "&sni=www.example.org&fp=chrome&pbk=key&type=tcp#Germany%201");

QByteArray encoded(const QImage &picture, const char *format = "PNG") {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes;
}

QrPictureReading readBytes(const QByteArray &bytes, qint64 maximumPixels = kQrPictureMaximumPixels) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readQrPicture(buffer, maximumPixels);
}

TEST(QrPicture, PicturesGiveTheirOneCodeOrSayWhyNot) {
  QImage blank(300, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  const QImage one = qrPicture({kLink});
  const QImage two = qrPicture({kLink, QStringLiteral("vless://second@example.org:443#2")});
  savePng(one, QStringLiteral("qr_picture_one"));
  savePng(two, QStringLiteral("qr_picture_two"));
  struct Case {
    const char *name;
    QImage picture;
    Outcome outcome;
    QString text;
  } cases[] = {
      {"one code", one, Outcome::text, kLink},
      {"one code on a transparent ground", qrPicture({kLink}, 4, true), Outcome::text, kLink},
      {"one code, Cyrillic text", qrPicture({QStringLiteral("ключ: vless://a@b.c:1#Дом")}), Outcome::text,
       QStringLiteral("ключ: vless://a@b.c:1#Дом")},
      {"no code", blank, Outcome::none, {}},
      {"two codes", two, Outcome::several, {}},
      {"no picture", QImage(), Outcome::unreadable, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QrPictureReading read = readQrPicture(c.picture);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.text, c.text);
    // The same picture encoded, as the clipboard or a file gives it.
    if (!c.picture.isNull()) {
      const QrPictureReading fromBytes = readBytes(encoded(c.picture));
      EXPECT_EQ(fromBytes.outcome, c.outcome);
      EXPECT_EQ(fromBytes.text, c.text);
    }
  }
  // A JPEG's soft edges read as well.
  EXPECT_EQ(readBytes(encoded(one, "JPG")).text, kLink);
  // Bytes that are no picture, and a picture cut short.
  EXPECT_EQ(readBytes(QByteArrayLiteral("vless://not-a-picture")).outcome, Outcome::unreadable);
  EXPECT_EQ(readBytes(encoded(one).left(60)).outcome, Outcome::unreadable);
}

TEST(QrPicture, APictureOverTheBoundIsRefusedBeforeItIsDecoded) {
  const QImage one = qrPicture({kLink});
  const qint64 pixels = qint64(one.width()) * one.height();
  // Up to the bound the code is read; one pixel more and it is refused, as a picture and as bytes.
  EXPECT_EQ(readQrPicture(one, pixels).outcome, Outcome::text);
  EXPECT_EQ(readQrPicture(one, pixels - 1).outcome, Outcome::tooLarge);
  EXPECT_EQ(readBytes(encoded(one), pixels - 1).outcome, Outcome::tooLarge);

  // The real bound, 40 megapixels: a black-and-white picture just over it is refused from its size
  // alone, as a picture and as a file.
  QImage huge(8000, 5001, QImage::Format_Mono);
  huge.fill(1);
  EXPECT_EQ(readQrPicture(huge).outcome, Outcome::tooLarge);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("huge.png"));
  ASSERT_TRUE(huge.save(path));
  EXPECT_EQ(readQrPictureFile(path).outcome, Outcome::tooLarge);
  EXPECT_EQ(readQrPictureFile(dir.filePath(QStringLiteral("missing.png"))).outcome, Outcome::unreadable);
}

}  // namespace
