#include "base/preferences.h"

#include "base/console.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/preferences_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <utility>

Q_LOGGING_CATEGORY(lcPreferences, "kelmo.preferences")

Preferences::Preferences(QString directory) : _directory(std::move(directory)) {}

QString Preferences::defaultDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Preferences::filePath() const { return _directory + QLatin1Char('/') + QLatin1String(kFileName); }

bool Preferences::getInstance(QString *error) {
  if (_state == State::open) {
    _settle();
    return true;
  }
  if (_state == State::unopened) {
    QString reason;
    if (_load(&reason)) {
      _state = State::open;
      return true;
    }
    // Opened later in the run, the file would be written over with what this run has (no keys):
    // the store stays closed until the next start.
    _state = State::closed;
    _closedReason = reason;
    const QString line = QStringLiteral("Preferences: cannot open the settings file \"%1\" (%2); settings and keys are "
                                        "not saved until the next start, so the file stays as it is")
                             .arg(QDir::toNativeSeparators(filePath()), reason);
    Log::log(line);
    console(line + QLatin1Char('.'));
  }
  if (error) *error = _closedReason;
  return false;
}

bool Preferences::_load(QString *error) {
  const QFileInfo info(filePath());
  if (!info.exists()) {
    _entries = Json::object();
    return true;
  }
  // Only a regular file is read: opening a named pipe waits for a writer, and a device may never
  // end. Anything else in its place is left alone like a file that cannot be read.
  if (!info.isFile()) {
    *error = QStringLiteral("not a regular file");
    return false;
  }
  std::optional<FileBytes> bytes = FileBytes::read(info.filePath(), error);
  if (!bytes) {
    // Not parsed, so not known to be broken: leave it alone and keep the store closed, so no write
    // replaces what may be the user's keys.
    return false;
  }
  std::optional<Json> doc;
  std::vector<PreferencesTextSpan> spans;
  // Large texts (the key list) are left as they are: whoever takes them decodes them, off the UI
  // thread if it likes.
  doc = readPreferencesText(bytes->view(), &spans, kInFileOnly);
  if (doc) {
    _entries = std::move(*doc);
    for (const PreferencesTextSpan &span : spans) {
      if (span.size >= kInFileOnly)
        _inFile[span.name] = Span{span.offset, span.size};
      else
        _inFile.erase(span.name);
    }
    if (!_inFile.empty()) _fileBytes = std::move(*bytes);
    _markFile();
    return true;
  }
  bytes.reset();
  const QString aside = filePath() + QStringLiteral(".unreadable-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
  if (!QFile::rename(filePath(), aside)) {
    *error = QStringLiteral("the store's file cannot be parsed and could not be set aside");
    return false;
  }
  // It may hold the user's keys, whatever mode the broken file had.
  QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  qCWarning(lcPreferences) << "The preferences file could not be parsed; it was kept as" << aside;
  _entries = Json::object();
  return true;
}

Preferences::FileMark Preferences::_markOf(const QString &path) {
  std::error_code ec;
  const std::filesystem::path file = path.toStdU16String();
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return {};
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  return FileMark{qint64(size), qint64(modified.time_since_epoch().count())};
}

void Preferences::_markFile() { _mark = _markOf(filePath()); }

bool Preferences::_isOurFile() const {
  const FileMark now = _markOf(filePath());
  return _mark.size >= 0 && now.size == _mark.size && now.modified == _mark.modified;
}

// What one write of the file puts in it, in order, made on the thread that owns the store: texts
// made for it, texts handed over in their written form (shared, not copied), and spans of the file as
// it stands (copied from it). Writing it needs nothing of the store, so it can run on a worker.
struct Preferences::FilePlan {
  struct Piece {
    std::string text;
    std::shared_ptr<const std::string> given;
    std::optional<Span> fromFile;
  };
  QString path;
  std::vector<Piece> pieces;
  FileBytes fileBytes;  // the file as read, when the spans are still there; else read from `path`
  // Where the large texts will be, and which handed-over ones they are.
  std::map<std::string, Span, std::less<>> spans;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> given;

  // Writes a temporary file beside `path` and renames it over; false (with a warning) on failure.
  bool write() const;
};

std::optional<Preferences::FilePlan> Preferences::_plan() {
  if (_state != State::open) return std::nullopt;
  if (!QDir().mkpath(_directory)) return std::nullopt;
  // The keys are the user's alone, on Windows too, where the folder would inherit its parent's list.
  platform::makePrivate(_directory);
  // Texts kept only in the file are copied from it as it stands, which needs it to be the file this
  // store last read or wrote.
  bool copies = false;
  for (const auto &[key, span] : _inFile) copies = copies || _entries.value(key, Json()).is_null();
  copies = copies && _fileBytes.isEmpty();
  if (copies && !_isOurFile()) {
    const QString line = QStringLiteral("Preferences: the settings file \"%1\" was changed by another program; "
                                        "settings are not saved until the next start, so the file stays as it is")
                             .arg(QDir::toNativeSeparators(filePath()));
    Log::log(line);
    qCWarning(lcPreferences).noquote() << line;
    return std::nullopt;
  }
  FilePlan plan;
  plan.path = filePath();
  plan.fileBytes = _fileBytes;
  // Member by member, as one dump() of the whole object would write it, so that a large entry (the
  // key list) is not copied once more into the text of the whole file.
  qint64 at = 0;
  const auto add = [&plan, &at](FilePlan::Piece piece, qint64 size) {
    at += size;
    plan.pieces.push_back(std::move(piece));
  };
  const auto text = [&add](std::string value) {
    const qint64 size = qint64(value.size());
    add({std::move(value), nullptr, std::nullopt}, size);
  };
  bool first = true;
  for (const auto &[key, value] : _entries.items()) {
    text((first ? std::string() : std::string(",")) + Json(key).dump() + ':');
    first = false;
    const qint64 start = at + 1;
    const auto given = _written.find(key);
    const auto inFile = _inFile.find(key);
    if (given != _written.end()) {
      text("\"");
      add({{}, given->second, std::nullopt}, qint64(given->second->size()));
      text("\"");
      plan.given[key] = given->second;
    } else if (inFile != _inFile.end() && value.is_null()) {
      text("\"");
      add({{}, nullptr, inFile->second}, inFile->second.size);
      text("\"");
    } else if (value.is_string()) {
      std::string json;
      writeJsonText(value.get_ref<const std::string &>(), [&json](std::string_view piece) {
        json.append(piece);
        return true;
      });
      text(std::move(json));
    } else {
      text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
      continue;
    }
    if (at - 1 - start >= kInFileOnly) plan.spans[key] = Span{start, at - 1 - start};
  }
  text("}");
  plan.pieces.front().text.insert(0, "{");
  for (auto &[key, span] : plan.spans) ++span.offset;  // the opening brace came first
  return plan;
}

bool Preferences::FilePlan::write() const {
  QFile source(path);
  for (const Piece &piece : pieces) {
    if (piece.fromFile && fileBytes.isEmpty() && !source.isOpen() && !source.open(QIODevice::ReadOnly)) {
      qCWarning(lcPreferences) << "Cannot read the preferences to copy them:" << source.errorString();
      return false;
    }
  }
  QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));  // created readable by its owner only
  if (!temp.open()) {
    qCWarning(lcPreferences) << "Cannot write the preferences:" << temp.errorString();
    return false;
  }
  const auto write = [&temp](std::string_view text) {
    return temp.write(text.data(), qint64(text.size())) == qint64(text.size());
  };
  const auto copy = [this, &source, &write](Span span) {
    if (!fileBytes.isEmpty()) return write(std::string_view(fileBytes.view().data() + span.offset, size_t(span.size)));
    if (!source.seek(span.offset)) return false;
    for (qint64 left = span.size; left > 0;) {
      const QByteArray piece = source.read(std::min<qint64>(left, qint64(1) << 20));
      if (piece.isEmpty() || !write(std::string_view(piece.constData(), size_t(piece.size())))) return false;
      left -= piece.size();
    }
    return true;
  };
  bool written = true;
  for (const Piece &piece : pieces) {
    if (!written) break;
    if (piece.given) written = write(*piece.given);
    else if (piece.fromFile) written = copy(*piece.fromFile);
    else written = write(piece.text);
  }
  written = written && temp.flush();
  if (!written) {
    qCWarning(lcPreferences) << "Cannot write the preferences:" << temp.errorString();
    return false;
  }
  temp.close();
  source.close();
  std::error_code ec;
  std::filesystem::rename(temp.fileName().toStdU16String(), path.toStdU16String(), ec);
  if (ec) {
    qCWarning(lcPreferences) << "Cannot replace the preferences file:" << ec.message().c_str();
    return false;
  }
  temp.setAutoRemove(false);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

void Preferences::_wrote(const FilePlan &plan) {
  _markFile();
  // The large texts are in the file now, and are read from it when asked for.
  for (const auto &[key, text] : plan.given) {
    if (const auto it = _written.find(key); it != _written.end() && it->second == text) _written.erase(it);
  }
  _fileBytes = FileBytes();
  _inFile = plan.spans;
  for (const auto &[key, span] : _inFile) _entries[key] = nullptr;
}

bool Preferences::save() {
  _settle();
  std::optional<FilePlan> plan = _plan();
  if (!plan || !plan->write()) return false;
  _wrote(*plan);
  return true;
}

QFuture<bool> Preferences::_saveInBackground() {
  _settle();
  std::optional<FilePlan> plan = _plan();
  if (!plan) return QtFuture::makeReadyFuture(false);
  auto shared = std::make_shared<const FilePlan>(std::move(*plan));
  _background = QtConcurrent::run([shared] { return shared->write(); });
  _backgroundPlan = shared;
  return _background;
}

void Preferences::_settle() {
  if (!_backgroundPlan) return;
  _background.waitForFinished();
  const std::shared_ptr<const FilePlan> plan = std::exchange(_backgroundPlan, nullptr);
  if (_background.result()) _wrote(*plan);
}

Preferences::~Preferences() { _settle(); }

void Preferences::deleteFile() {
  _settle();
  QFile::remove(filePath());
  // What was kept only in the file went with it.
  for (const auto &[key, span] : _inFile) {
    if (const auto it = _entries.find(key); it != _entries.end() && it->is_null()) _entries.erase(it);
  }
  _inFile.clear();
  _fileBytes = FileBytes();
  _mark = {};
}

std::optional<std::string> Preferences::_text(const std::string &key) {
  if (const auto given = _written.find(key); given != _written.end()) return decodeJsonTextBody(*given->second);
  const auto it = _entries.find(key);
  if (it == _entries.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  const auto inFile = _inFile.find(key);
  if (!it->is_null() || inFile == _inFile.end()) return std::nullopt;
  if (!_fileBytes.isEmpty())
    return decodeJsonTextBody(_fileBytes.view().sliced(inFile->second.offset, inFile->second.size));
  if (!_isOurFile()) return std::nullopt;
  QFile file(filePath());
  if (!file.open(QIODevice::ReadOnly) || !file.seek(inFile->second.offset)) return std::nullopt;
  const QByteArray body = file.read(inFile->second.size);
  if (body.size() != inFile->second.size) return std::nullopt;
  return decodeJsonTextBody(body);
}

std::optional<QString> Preferences::getString(const char *key) {
  if (!getInstance()) return std::nullopt;
  const std::optional<std::string> text = _text(key);
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

std::optional<std::string> Preferences::getUtf8(const char *key) {
  if (!getInstance()) return std::nullopt;
  return _text(key);
}

std::optional<std::string> Preferences::takeUtf8(const char *key) {
  if (!getInstance()) return std::nullopt;
  const auto it = _entries.find(key);
  if (_inFile.contains(key) && it != _entries.end() && it->is_string()) {
    std::string text = std::move(it->get_ref<std::string &>());
    *it = nullptr;
    return text;
  }
  std::optional<std::string> text = _text(key);
  if (_inFile.contains(key)) _fileBytes = FileBytes();  // read from the file, if ever again
  return text;
}

std::optional<Preferences::RawText> Preferences::takeRaw(const char *key) {
  if (!getInstance()) return std::nullopt;
  const auto it = _entries.find(key);
  const auto inFile = _inFile.find(key);
  if (it == _entries.end() || !it->is_null() || inFile == _inFile.end() || _fileBytes.isEmpty()) return std::nullopt;
  RawText raw{std::exchange(_fileBytes, FileBytes()), inFile->second.offset, inFile->second.size};
  return raw;
}

std::optional<std::string> Preferences::RawText::text() const { return decodeJsonTextBody(body()); }

void Preferences::_forget(const std::string &key) {
  _inFile.erase(key);
  _written.erase(key);
}

Preferences::Written Preferences::written(std::string_view utf8) { return Written{jsonTextBody(utf8)}; }

bool Preferences::setWritten(const char *key, Written text) {
  if (!getInstance()) return false;
  if (qsizetype(text.body.size()) < kInFileOnly) {
    std::optional<std::string> utf8 = decodeJsonTextBody(text.body);
    return utf8 && setUtf8(key, std::move(*utf8));
  }
  _forget(key);
  _entries[key] = nullptr;
  _written[key] = std::make_shared<const std::string>(std::move(text.body));
  return save();
}

QFuture<bool> Preferences::setWrittenInBackground(const char *key, Written text) {
  if (!getInstance()) return QtFuture::makeReadyFuture(false);
  if (qsizetype(text.body.size()) < kInFileOnly) return QtFuture::makeReadyFuture(setWritten(key, std::move(text)));
  _forget(key);
  _entries[key] = nullptr;
  _written[key] = std::make_shared<const std::string>(std::move(text.body));
  return _saveInBackground();
}

bool Preferences::setString(const char *key, const QString &value) { return setUtf8(key, value.toStdString()); }

bool Preferences::setUtf8(const char *key, std::string utf8) {
  std::vector<Change> changes;
  changes.push_back({key, std::move(utf8)});
  return update(std::move(changes));
}

bool Preferences::remove(const char *key) {
  std::vector<Change> changes;
  changes.push_back({key, std::nullopt});
  return update(std::move(changes));
}

bool Preferences::update(std::vector<Change> changes) {
  if (!getInstance()) return false;
  bool changed = false;
  for (Change &change : changes) {
    _forget(change.key);
    if (change.utf8) {
      _entries[change.key] = std::move(*change.utf8);
      changed = true;
    } else if (_entries.erase(change.key) != 0) {
      changed = true;
    }
  }
  // Removing what is not there leaves the file as it is.
  return changed ? save() : true;
}

std::optional<QString> Preferences::readLocale() { return getString(kLocale); }
void Preferences::writeLocale(const QString &name) { setString(kLocale, name); }

bool Preferences::readIsReceiveBetaVersion() { return getString(kIsReceiveBetaVersion) == QStringLiteral("true"); }
void Preferences::writeIsReceiveBetaVersion(bool value) {
  setString(kIsReceiveBetaVersion, value ? QStringLiteral("true") : QStringLiteral("false"));
}

ConnectMode Preferences::readConnectMode() {
  return getString(kConnectMode) == connectModeName(ConnectMode::proxy) ? ConnectMode::proxy : ConnectMode::vpn;
}
void Preferences::writeConnectMode(ConnectMode mode) { setString(kConnectMode, connectModeName(mode)); }

VlessSortType Preferences::readVlessSortType() {
  return getString(kVlessSortType) == vlessSortTypeName(VlessSortType::byAlphabet) ? VlessSortType::byAlphabet
                                                                                    : VlessSortType::byPing;
}
void Preferences::writeVlessSortType(VlessSortType type) { setString(kVlessSortType, vlessSortTypeName(type)); }

void Preferences::writeLastTag(const QString &tag) { setString(kLastTag, tag); }

std::optional<QStringList> Preferences::readSnis(QString *error) {
  const std::optional<QString> stored = getString(kSnis);
  if (!stored) return QStringList{};
  const std::string text = stored->toStdString();
  Json doc = Json::parse(text, nullptr, false);
  QStringList list;
  if (!doc.is_discarded() && doc.is_array()) {
    for (const auto &item : doc) {
      if (!item.is_string()) {
        list.clear();
        doc = Json();  // not a list of texts
        break;
      }
      list << QString::fromStdString(item.get<std::string>());
    }
  }
  if (doc.is_array()) return list;
  if (error) *error = QStringLiteral("the stored SNI list is not a JSON array of texts");
  return std::nullopt;
}

void Preferences::writeSnis(const QStringList &list) {
  Json array = Json::array();
  for (const QString &sni : list) array.push_back(sni.toStdString());
  setString(kSnis, QString::fromStdString(array.dump()));
}
