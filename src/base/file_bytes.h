#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

// A whole file's bytes, read once. On Linux a large file is mapped rather than copied: its pages
// come from the system's cache as they are read, which for a store of tens of megabytes saves most
// of the time to the window's first frame (copying it means a fault for every page of a fresh
// block). The bytes stay as they were read: this process only ever replaces the file (a new file
// renamed over it), never writes it in place. Copies share the bytes; the last one lets them go.
class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(QByteArray bytes) : _bytes(std::move(bytes)), _view(_bytes) {}

  // The file's bytes; `error` says why when it cannot be read (nullopt).
  static std::optional<FileBytes> read(const QString &path, QString *error);

  QByteArrayView view() const { return _view; }
  bool isEmpty() const { return _view.isEmpty(); }
  qsizetype size() const { return _view.size(); }

 private:
  struct Mapping;
  std::shared_ptr<const Mapping> _mapping;
  QByteArray _bytes;
  QByteArrayView _view;
};
