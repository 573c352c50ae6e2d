#include "backend/links_provider.h"

#include "backend/admin_request.h"
#include "base/json.h"

#include <QLoggingCategory>
#include <QPointer>


Q_LOGGING_CATEGORY(lcLinks, "kelmo.links")

namespace {

QHash<QString, QString> defaultsFrom(const Settings &settings) {
  QHash<QString, QString> defaults;
  for (const QString &key : LinksProvider::slotKeys()) defaults.insert(key, settings.defaultLinks.value(key));
  return defaults;
}

}  // namespace

const QStringList &LinksProvider::slotKeys() {
  static const QStringList keys = {
      QStringLiteral("bot_link"),       QStringLiteral("email"),      QStringLiteral("support_link"),
      QStringLiteral("site_link"),      QStringLiteral("login_lk"),   QStringLiteral("tgk_link"),
      QStringLiteral("privacy_policy"), QStringLiteral("conditions"), QStringLiteral("faq_link"),
      QStringLiteral("buy_link"),
  };
  return keys;
}

LinksProvider::LinksProvider(const Settings &settings, Timing timing, QObject *parent)
    : QObject(parent),
      _endpoint(settings.adminApiBaseUrl + QStringLiteral("/app_links")),
      _accessCode(settings.adminAccessCode),
      _defaults(defaultsFrom(settings)),
      _requestLimit(timing.requestLimit),
      _links(_defaults) {
  _refreshTimer.setInterval(timing.refreshPeriod);
  connect(&_refreshTimer, &QTimer::timeout, this, [this] { _getLinks(); });
}

void LinksProvider::start() {
  if (_refreshTimer.isActive()) return;
  _getLinks();
  _refreshTimer.start();
}

QCoro::Task<> LinksProvider::_getLinks() {
  qCDebug(lcLinks).noquote() << "Fetching links from API...";
  QPointer<LinksProvider> self(this);
  const HttpResult result = co_await adminRequest(this, QByteArrayLiteral("GET"), QUrl(_endpoint), _accessCode, {}, _requestLimit);
  if (!self) co_return;

  QString error = result.error;
  const HttpResponse response = result.response.value_or(HttpResponse{});
  if (error.isEmpty() && !response.isSuccess()) error = QStringLiteral("status %1").arg(response.statusCode);
  if (error.isEmpty() && (response.statusCode != 200 || response.body.isEmpty())) {
    qCDebug(lcLinks).noquote() << "Failed to fetch links: status " + QString::number(response.statusCode);
    _resetToDefaults();
    co_return;
  }
  if (error.isEmpty()) {
    const auto doc = Json::parse(response.body.constData(), response.body.constData() + response.body.size(),
                                           nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      error = QStringLiteral("the answer is not a JSON object");
    } else {
      // Read every slot first: one value of the wrong type discards the whole answer.
      QHash<QString, QString> links;
      for (const QString &key : slotKeys()) {
        const auto it = doc.find(key.toStdString());
        if (it == doc.end() || it->is_null()) {
          links.insert(key, _defaults.value(key));
        } else if (it->is_string()) {
          links.insert(key, QString::fromStdString(it->get<std::string>()));
        } else {
          error = QStringLiteral("\"%1\" is neither a text nor null").arg(key);
          break;
        }
      }
      if (error.isEmpty()) {
        _links = links;
        qCDebug(lcLinks).noquote() << "Links updated successfully from API";
        Q_EMIT changed();
        co_return;
      }
    }
  }
  qCDebug(lcLinks).noquote() << "ERROR: Links._getLinks: " + error;
  _resetToDefaults();
}

void LinksProvider::_resetToDefaults() {
  _links = _defaults;
  qCDebug(lcLinks).noquote() << "Links reset to default values";
  Q_EMIT changed();
}
