#pragma once

#include "base/settings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

// The refresh period and the time limit of one request; tests shorten them.
struct LinksProviderTiming {
  std::chrono::milliseconds refreshPeriod = std::chrono::seconds(900);
  std::chrono::milliseconds requestLimit = std::chrono::seconds(10);
};

// The ten addresses through which the client sends the user to the service outside the program
// (bot, channel, support, cabinet, legal pages, FAQ, shop, site, e-mail). Starts with the built-in
// defaults, asks the admin back-end for the current set once started and then every 15 minutes, and
// falls back to the defaults whenever an answer is missing or malformed. Notifies after every refresh.
class LinksProvider : public QObject {
  Q_OBJECT

 public:
  // The slots, named after the JSON keys that fill them, in the order they are read.
  static const QStringList &slotKeys();

  using Timing = LinksProviderTiming;

  // Sets the defaults from `settings`.
  explicit LinksProvider(const Settings &settings, Timing timing = {}, QObject *parent = nullptr);

  // The first refresh (not awaited) and the refresh timer. Later calls do nothing.
  void start();

  // The slot's current value; the empty text for an unknown slot.
  QString value(const QString &slotKey) const { return _links.value(slotKey); }

  QString botLink() const { return value(QStringLiteral("bot_link")); }
  QString email() const { return value(QStringLiteral("email")); }
  QString supportLink() const { return value(QStringLiteral("support_link")); }
  QString siteLink() const { return value(QStringLiteral("site_link")); }
  QString loginLk() const { return value(QStringLiteral("login_lk")); }
  QString tgkLink() const { return value(QStringLiteral("tgk_link")); }
  QString privacyPolicy() const { return value(QStringLiteral("privacy_policy")); }
  QString conditions() const { return value(QStringLiteral("conditions")); }
  QString faqLink() const { return value(QStringLiteral("faq_link")); }
  QString buyLink() const { return value(QStringLiteral("buy_link")); }

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<> _getLinks();
  void _resetToDefaults();

  const QString _endpoint;
  const QString _accessCode;  // secret
  const QHash<QString, QString> _defaults;
  const std::chrono::milliseconds _requestLimit;
  QHash<QString, QString> _links;
  QTimer _refreshTimer;
};
