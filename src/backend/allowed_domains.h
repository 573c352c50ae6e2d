#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

struct Settings;

// The service's own domains, as the service API last listed them. A subscription link that
// contains one of them is fetched through the service's mirror hosts; while the list is empty,
// every link counts as the service's own. This list is the one piece of program-wide state outside
// the state holders: it is read at the start of every key extraction.
class AllowedDomains {
 public:
  static const QStringList &domains();
  static void setDomains(QStringList domains);

  // Fetches the list and puts it in place; any failure (no answer, another status than 200, a body
  // of another shape) empties it. When two refreshes overlap, the last to finish wins.
  static QCoro::Task<> _getAllowedDomains(QStringList apiBaseUrls, QString listAccessCode,
                                          std::chrono::milliseconds tryLimit);
};

// Refreshes the domain list at once and then every 60 seconds, for as long as it lives (start-up
// makes one that lives as long as the program).
class AllowedDomainsRefresher : public QObject {
  Q_OBJECT
 public:
  struct Timing {
    std::chrono::milliseconds period{60000};
    std::chrono::milliseconds tryLimit{10000};
  };

  explicit AllowedDomainsRefresher(const Settings &settings, QObject *parent = nullptr);
  AllowedDomainsRefresher(const Settings &settings, Timing timing, QObject *parent = nullptr);

 private:
  void refresh();

  QStringList _apiBaseUrls;
  QString _listAccessCode;
  Timing _timing;
  QTimer _timer;
};
