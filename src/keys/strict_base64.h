#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Base64 as subscription bodies use it: the standard or the URL-safe alphabet, padded to a multiple
// of four with "=", and nothing else (no line breaks, no blanks). nullopt on anything else.
std::optional<QByteArray> decodeStrictBase64(QStringView text);
