#pragma once

#include <QByteArray>

// The QR decoder lives in a module of its own, loaded at the first picture read
// (base/module_loader.h): the decoder's library brings video and JPEG libraries along that a start
// of the window has no use for.
inline constexpr const char *kQrDecoderModule = "kelmo_qr_decoder";
inline constexpr const char *kQrDecoderFunction = "kelmoDecodeQrCodes";

// Decodes the QR codes in a picture of one grey byte per pixel, `width` x `height`: how many were
// found, or -1 when the decoder failed. `firstText` gets the first one's bytes.
using QrDecoderFunction = int(const unsigned char *grey, int width, int height, QByteArray *firstText);
