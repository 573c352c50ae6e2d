#include "backend/allowed_domains_refresher.h"

#include "base/allowed_domains.h"

#include "base/settings.h"
#include "backend/api.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDomains, "kelmo.api")

namespace {

// Every white-space character removed, anywhere in the text.
QString withoutSpaces(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (!c.isSpace()) out.append(c);
  }
  return out;
}

// The domain list of an answer; nullopt unless it is 200 with a "domains" array of texts.
std::optional<QStringList> domainsOf(const std::optional<HttpResponse> &response) {
  if (!response || response->statusCode != 200) return std::nullopt;
  const auto json = response->json();
  if (!json || !json->is_object()) return std::nullopt;
  const auto list = json->find("domains");
  if (list == json->end() || !list->is_array()) return std::nullopt;
  QStringList domains;
  for (const auto &entry : *list) {
    if (!entry.is_string()) return std::nullopt;
    domains.append(withoutSpaces(QString::fromStdString(entry.get<std::string>())));
  }
  return domains;
}

}  // namespace

QCoro::Task<> AllowedDomainsRefresher::_getAllowedDomains(QStringList apiBaseUrls, QString listAccessCode,
                                                 std::chrono::milliseconds tryLimit) {
  const auto response = co_await Api::getAllowedDomains(std::move(apiBaseUrls), std::move(listAccessCode), tryLimit);
  auto domains = domainsOf(response);
  if (!domains) {
    AllowedDomains::setDomains({});
    co_return;
  }
  AllowedDomains::setDomains(*domains);
  qCDebug(lcDomains).noquote() << QStringLiteral("domains test: [") + domains->join(QStringLiteral(", ")) +
                                      QLatin1Char(']');
}

AllowedDomainsRefresher::AllowedDomainsRefresher(const Settings &settings, QObject *parent)
    : AllowedDomainsRefresher(settings, Timing{}, parent) {}

AllowedDomainsRefresher::AllowedDomainsRefresher(const Settings &settings, Timing timing, QObject *parent)
    : QObject(parent), _apiBaseUrls(settings.apiBaseUrls), _listAccessCode(settings.listAccessCode), _timing(timing) {
  connect(&_timer, &QTimer::timeout, this, &AllowedDomainsRefresher::_refresh);
}

void AllowedDomainsRefresher::start() {
  if (_timer.isActive()) return;
  _timer.start(_timing.period);
  _refresh();
}

void AllowedDomainsRefresher::_refresh() {
  // Not awaited: a refresh that is still waiting when the next one starts simply finishes later.
  _getAllowedDomains(_apiBaseUrls, _listAccessCode, _timing.tryLimit);
}
