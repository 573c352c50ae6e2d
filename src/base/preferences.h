#pragma once

#include "base/connect_mode.h"
#include "base/file_bytes.h"
#include "base/json.h"
#include "base/vless_sort_type.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's persistent store of user choices: text entries under fixed keys, kept as one JSON
// object in "shared_preferences.json" in the per-user application data folder.
//
// Every write replaces the whole file atomically (a temporary file renamed over it), so a crash never
// leaves half a file, and the file is readable by its owner only. A file that cannot be parsed is
// never deleted: it is set aside as "shared_preferences.json.unreadable-<timestamp>" (it may hold the
// user's keys) and the store starts afresh.
class Preferences {
 public:
  static constexpr const char *kFileName = "shared_preferences.json";
  static constexpr const char *kLocale = "kelmo-locale";
  static constexpr const char *kIsReceiveBetaVersion = "isReceiveBetaVersion";
  static constexpr const char *kConnectMode = "Connecting-mode";
  static constexpr const char *kVlessSortType = "Vless-sorting-type";
  static constexpr const char *kLastTag = "lastTag";
  static constexpr const char *kSnis = "snis";
  static constexpr const char *kVpnKeysNew = "vpn-keys-new";
  static constexpr const char *kVpnKeysLegacy = "Vpn-keys";

  // `directory` holds the store's file; defaultDirectory() is the per-user application data folder.
  explicit Preferences(QString directory = defaultDirectory());
  static QString defaultDirectory();

  QString filePath() const;

  // Opens the store (reads its file once); later calls do nothing. Returns false when the file
  // exists but cannot be read (no permission; not a regular file, such as a folder or a named pipe
  // in its place) or cannot be set aside: the store then stays closed for the whole run, reads give
  // nothing and no write touches the file, which may hold the user's keys. That is said once, in
  // the log and on the console; the reason is in `error`.
  bool getInstance(QString *error = nullptr);
  // Deletes the store's file; failures (a missing file included) are ignored.
  void deleteFile();

  // Raw entries. A value of another type than text reads as absent.
  std::optional<QString> getString(const char *key);
  std::optional<std::string> getUtf8(const char *key);
  // The same entry as its UTF-8, handed over: a large text (the stored key list can be tens of
  // megabytes) is not kept in memory any more, and later writes copy it from the file as it stands.
  std::optional<std::string> takeUtf8(const char *key);
  // A large text as the file holds it (its JSON form between the quotes), handed over with the bytes
  // of the file it lies in, before anything decoded it: that is left to the caller, off the UI thread
  // if it likes. nullopt when the entry is not such a text. Afterwards as takeUtf8.
  struct RawText {
    FileBytes bytes;  // the text is bytes[offset, offset + size)
    qsizetype offset = 0;
    qsizetype size = 0;
    QByteArrayView body() const { return bytes.view().sliced(offset, size); }
    // nullopt when the bytes are not the JSON form of a text.
    std::optional<std::string> text() const;
  };
  std::optional<RawText> takeRaw(const char *key);
  bool setString(const char *key, const QString &value);
  bool remove(const char *key);
  // A text given as UTF-8, taken over without a copy: the stored key list can be tens of megabytes.
  bool setUtf8(const char *key, std::string utf8);
  // Several entries set (a UTF-8 text) or removed (nullopt) in one write of the file, so that no
  // state between them is ever stored.
  struct Change {
    const char *key;
    std::optional<std::string> utf8;
  };
  bool update(std::vector<Change> changes);
  // A text in its written JSON form (jsonTextBody), made where it costs the caller nothing: writing a
  // large text then takes no more than copying it.
  struct Written {
    std::string body;
  };
  static Written written(std::string_view utf8);
  bool setWritten(const char *key, Written text);
  // The same, with the file written on a worker when the text is large (copying tens of megabytes
  // into a file holds a thread for long). The store reads and gives the new text at once; the
  // future tells whether the file has it. Whatever uses the store meanwhile waits for that write
  // first, so writes never overtake one another.
  QFuture<bool> setWrittenInBackground(const char *key, Written text);

  // Texts of at least this many bytes in the file are not kept in memory once written or taken.
  static constexpr qsizetype kInFileOnly = 64 * 1024;

  std::optional<QString> readLocale();
  void writeLocale(const QString &name);
  bool readIsReceiveBetaVersion();
  void writeIsReceiveBetaVersion(bool value);
  ConnectMode readConnectMode();
  void writeConnectMode(ConnectMode mode);
  VlessSortType readVlessSortType();
  void writeVlessSortType(VlessSortType type);
  void writeLastTag(const QString &tag);
  // nullopt (with `error`) when the entry is not a JSON array of texts; an empty list when absent.
  std::optional<QStringList> readSnis(QString *error = nullptr);
  void writeSnis(const QStringList &list);

  // Waits for a write under way.
  virtual ~Preferences();

 protected:
  // Replaces the file with the entries; every write goes through here (tests watch it).
  virtual bool save();

 private:
  enum class State { unopened, open, closed };

  bool _load(QString *error);
  // What stands for the file as this store last read or wrote it; false when it is not that file any
  // more (a text kept only there could not be copied).
  bool _isOurFile() const;
  void _markFile();
  std::optional<std::string> _text(const std::string &key);
  void _forget(const std::string &key);

  QString _directory;
  State _state = State::unopened;
  QString _closedReason;
  Json _entries = Json::object();
  // Where the file holds a text (between its quotes); those of at least kInFileOnly bytes once taken
  // or written are null in _entries.
  struct Span {
    qint64 offset = 0;
    qint64 size = 0;
  };
  std::map<std::string, Span, std::less<>> _inFile;
  // Texts handed over in their written form and not yet in the file.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> _written;
  // The file as read, while it holds large texts nobody decoded or took yet (spans of _inFile).
  FileBytes _fileBytes;
  struct FileMark {
    qint64 size = -1;
    qint64 modified = 0;
  };
  FileMark _mark;
  static FileMark _markOf(const QString &path);

  struct FilePlan;
  // What the next write puts in the file; nullopt when nothing may be written.
  std::optional<FilePlan> _plan();
  // After `plan` is in the file.
  void _wrote(const FilePlan &plan);
  QFuture<bool> _saveInBackground();
  // Waits for a write under way on a worker and takes in what it wrote.
  void _settle();
  QFuture<bool> _background;
  std::shared_ptr<const FilePlan> _backgroundPlan;
};
