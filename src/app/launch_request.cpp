#include "app/launch_request.h"

#include "base/autostart.h"
#include "base/log.h"
#include "keys/vless_static_new.h"

LaunchRequest LaunchRequest::fromArguments(const QStringList &arguments) {
  LaunchRequest request;
  for (const QString &argument : arguments) {
    if (argument == QLatin1String(autostart::kOption)) {
      request.autostart = true;
    } else if (!request.link) {
      request.link = acceptLink(argument);
    } else {
      Log::log(QStringLiteral("Start argument refused: only one link is opened at a time"));
    }
  }
  return request;
}

std::optional<QString> LaunchRequest::acceptLink(const QString &text) {
  if (text.toUtf8().size() > kMaxLinkBytes) {
    Log::log(QStringLiteral("Link refused: longer than %1 bytes").arg(kMaxLinkBytes));
    return std::nullopt;
  }
  if (!text.startsWith(QLatin1String("vless://"), Qt::CaseInsensitive)) {
    Log::log(QStringLiteral("Start argument refused: not a vless:// link"));
    return std::nullopt;
  }
  if (!VlessStaticNew::fromStaticLink(text)) {
    Log::log(QStringLiteral("Link refused: not a valid vless:// link"));
    return std::nullopt;
  }
  return text;
}
