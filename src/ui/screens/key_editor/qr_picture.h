#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Reading a key out of a picture of its QR code (a screenshot on the clipboard, a file dropped on
// the editor). Pure work over plain values, meant for a worker thread.
struct QrPictureReading {
  enum class Outcome {
    text,        // one QR code; `text` holds what it says
    none,        // the picture holds no QR code
    several,     // more than one: which one is the key is the user's to say
    tooLarge,    // more pixels than may be decoded
    unreadable,  // not a picture, or a broken one
  };
  Outcome outcome = Outcome::unreadable;
  QString text;
};

// Pictures larger than this are not decoded: a QR code never needs that many pixels, and the
// decoder's memory and time grow with them.
inline constexpr qint64 kQrPictureMaximumPixels = 40'000'000;

// The one QR code of `picture`. Transparent parts count as white.
QrPictureReading readQrPicture(const QImage &picture, qint64 maximumPixels = kQrPictureMaximumPixels);
// The same for an encoded picture (a file, the clipboard's bytes). Its size is read from its header
// first, so an oversized picture is refused before it is decoded.
QrPictureReading readQrPicture(QIODevice &encoded, qint64 maximumPixels = kQrPictureMaximumPixels);
QrPictureReading readQrPictureFile(const QString &path, qint64 maximumPixels = kQrPictureMaximumPixels);
