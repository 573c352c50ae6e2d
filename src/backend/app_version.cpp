#include "backend/app_version.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppVersion, "kelmo.version")

namespace {

enum class Kind { text, textList, boolean, optionalText, optionalTextList };

struct Key {
  const char *name;
  Kind kind;
};

// The order in which the keys are checked; the first failure is the one reported.
constexpr Key kKeys[] = {
    {"version", Kind::text},
    {"os", Kind::text},
    {"download_urls", Kind::textList},
    {"is_stable", Kind::boolean},
    {"has_beta", Kind::boolean},
    {"is_beta", Kind::boolean},
    {"is_forbidden", Kind::boolean},
    {"is_undesired", Kind::boolean},
    {"is_deprecated", Kind::boolean},
    {"user_message", Kind::optionalText},
    {"sha256", Kind::optionalTextList},
};

bool isTextList(const Json &value) {
  if (!value.is_array()) return false;
  for (const Json &item : value)
    if (!item.is_string()) return false;
  return true;
}

QStringList textList(const Json &value) {
  QStringList list;
  for (const Json &item : value) list << QString::fromStdString(item.get<std::string>());
  return list;
}

// Empty when `value` holds `key` as `kind` requires, else the reason.
QString check(const Json &object, const Key &key) {
  const auto it = object.find(key.name);
  const bool optional = key.kind == Kind::optionalText || key.kind == Kind::optionalTextList;
  if (it == object.end()) return optional ? QString() : QStringLiteral("\"%1\" is missing").arg(key.name);
  switch (key.kind) {
    case Kind::text:
      if (!it->is_string()) return QStringLiteral("\"%1\" is not a text").arg(key.name);
      break;
    case Kind::optionalText:
      if (!it->is_string() && !it->is_null()) return QStringLiteral("\"%1\" is not a text").arg(key.name);
      break;
    case Kind::boolean:
      if (!it->is_boolean()) return QStringLiteral("\"%1\" is not a boolean").arg(key.name);
      break;
    case Kind::textList:
    case Kind::optionalTextList:
      if (!isTextList(*it)) return QStringLiteral("\"%1\" is not a list of texts").arg(key.name);
      break;
  }
  return {};
}

}  // namespace

std::optional<AppVersion> AppVersion::fromJson(const Json &value) {
  if (value.is_null()) return std::nullopt;
  QString error;
  if (!value.is_object()) {
    error = QStringLiteral("not a JSON object");
  } else {
    for (const Key &key : kKeys) {
      error = check(value, key);
      if (!error.isEmpty()) break;
    }
  }
  if (!error.isEmpty()) {
    qCDebug(lcAppVersion).noquote() << "ERROR: AppVersion.fromJson: " + error;
    return std::nullopt;
  }
  AppVersion version;
  version.downloadUrls = textList(value.at("download_urls"));
  if (value.contains("sha256")) version.sha256 = textList(value.at("sha256"));
  version.isStable = value.at("is_stable").get<bool>();
  version.hasBeta = value.at("has_beta").get<bool>();
  version.isBeta = value.at("is_beta").get<bool>();
  version.isForbidden = value.at("is_forbidden").get<bool>();
  return version;
}

std::optional<UpdateLink> AppVersion::firstLink() const {
  if (downloadUrls.isEmpty()) return std::nullopt;
  return UpdateLink{downloadUrls.first(), sha256.value(0)};
}
