#include "base/file_bytes.h"

#include <QFile>

// Windows keeps a mapped file from being replaced, which every save does: the file is read.
std::optional<FileBytes> FileBytes::read(const QString &path, QString *error) {
  QFile file(path);
  // Unbuffered: read once, straight into one array of the file's size.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return FileBytes(file.readAll());
}
