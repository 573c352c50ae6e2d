#include "base/file_bytes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Smaller files are read: a mapping costs more than it saves below about a megabyte.
constexpr off_t kMapFrom = 1024 * 1024;

}  // namespace

struct FileBytes::Mapping {
  void *address = nullptr;
  size_t size = 0;
  ~Mapping() { ::munmap(address, size); }
};

std::optional<FileBytes> FileBytes::read(const QString &path, QString *error) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= kMapFrom) {
    void *address = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (address != MAP_FAILED) {
      ::madvise(address, size_t(status.st_size), MADV_SEQUENTIAL);
      FileBytes bytes;
      auto mapping = std::make_shared<Mapping>();
      mapping->address = address;
      mapping->size = size_t(status.st_size);
      bytes._view = QByteArrayView(static_cast<const char *>(address), qsizetype(status.st_size));
      bytes._mapping = std::move(mapping);
      return bytes;
    }
  } else if (fd >= 0) {
    ::close(fd);
  }
  QFile file(path);
  // Unbuffered: read once, straight into one array of the file's size.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return FileBytes(file.readAll());
}
