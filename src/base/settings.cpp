#include "base/settings.h"

#include "base/console.h"
#include "base/json.h"

#include <QFile>

#include <variant>

namespace {

using Member = std::variant<QString Settings::*, QStringList Settings::*, QMap<QString, QString> Settings::*,
                            int Settings::*>;

struct Field {
  const char *name;
  Member member;
};

const Field kFields[] = {
    {"adminApiBaseUrl", &Settings::adminApiBaseUrl},
    {"adminAccessCode", &Settings::adminAccessCode},
    {"apiBaseUrls", &Settings::apiBaseUrls},
    {"qrAccessCode", &Settings::qrAccessCode},
    {"listAccessCode", &Settings::listAccessCode},
    {"subscriptionMirrorHosts", &Settings::subscriptionMirrorHosts},
    {"defaultLinks", &Settings::defaultLinks},
    {"connectivityCheckUrl", &Settings::connectivityCheckUrl},
    {"reserveDownloadBaseUrl", &Settings::reserveDownloadBaseUrl},
    {"sftpHost", &Settings::sftpHost},
    {"sftpPort", &Settings::sftpPort},
    {"sftpUserName", &Settings::sftpUserName},
    {"sftpPrivateKey", &Settings::sftpPrivateKey},
    {"sftpHostKeyFingerprint", &Settings::sftpHostKeyFingerprint},
    {"sftpRemoteDir", &Settings::sftpRemoteDir},
};

QString text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// Reads one member into `settings`; false when the value has the wrong type.
bool assign(Settings &settings, const Member &member, const Json &value) {
  struct Visitor {
    Settings &s;
    const Json &v;
    bool operator()(QString Settings::*m) const {
      if (!v.is_string()) return false;
      s.*m = text(v);
      return true;
    }
    bool operator()(QStringList Settings::*m) const {
      if (!v.is_array()) return false;
      QStringList list;
      for (const auto &item : v) {
        if (!item.is_string()) return false;
        list << text(item);
      }
      s.*m = list;
      return true;
    }
    bool operator()(QMap<QString, QString> Settings::*m) const {
      if (!v.is_object()) return false;
      QMap<QString, QString> map = s.*m;  // members not named keep their value
      for (const auto &[key, item] : v.items()) {
        if (!item.is_string()) return false;
        map.insert(QString::fromStdString(key), text(item));
      }
      s.*m = map;
      return true;
    }
    bool operator()(int Settings::*m) const {
      if (!v.is_number_integer()) return false;
      s.*m = v.get<int>();
      return true;
    }
  };
  return std::visit(Visitor{settings, value}, member);
}

}  // namespace

std::optional<Settings> Settings::overlay(const Settings &base, const QByteArray &text, QString *error) {
  Json doc = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = QStringLiteral("not a JSON object");
    return std::nullopt;
  }
  Settings result = base;
  for (const Field &field : kFields) {
    auto it = doc.find(field.name);
    if (it == doc.end()) continue;
    if (!assign(result, field.member, *it)) {
      // Only the member's name: its value may be a secret.
      if (error) *error = QStringLiteral("member \"%1\" has the wrong type").arg(QLatin1String(field.name));
      return std::nullopt;
    }
  }
  return result;
}

Settings Settings::builtIn() {
  QFile file(QStringLiteral(":/config/settings.json"));
  file.open(QIODevice::ReadOnly);
  QString error;
  // The compiled-in file is checked by the build's tests; an empty Settings is the last resort.
  return overlay(Settings{}, file.readAll(), &error).value_or(Settings{});
}

Settings Settings::load() {
  Settings settings = builtIn();
  const QString path = qEnvironmentVariable("KELMO_SETTINGS");
  if (path.isEmpty()) return settings;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    console(QStringLiteral("Settings file %1 could not be read (%2); using the built-in settings")
                .arg(path, file.errorString()));
    return settings;
  }
  QString error;
  if (auto merged = overlay(settings, file.readAll(), &error)) return *merged;
  console(QStringLiteral("Settings file %1 is malformed (%2); using the built-in settings").arg(path, error));
  return settings;
}
