#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

struct Settings;

// Refreshes the domain list once started, then every 60 seconds, for as long as it lives (start-up
// makes one that lives as long as the program and starts it once the window is on screen).
class AllowedDomainsRefresher : public QObject {
  Q_OBJECT
 public:
  struct Timing {
    std::chrono::milliseconds period{60000};
    std::chrono::milliseconds tryLimit{10000};
  };

  explicit AllowedDomainsRefresher(const Settings &settings, QObject *parent = nullptr);
  AllowedDomainsRefresher(const Settings &settings, Timing timing, QObject *parent = nullptr);

  // The first refresh now, then one every period. Later calls do nothing.
  void start();

 // Fetches the list and puts it in place; any failure (no answer, another status than 200, a body
  // of another shape) empties it. When two refreshes overlap, the last to finish wins.
  static QCoro::Task<> _getAllowedDomains(QStringList apiBaseUrls, QString listAccessCode,
                                          std::chrono::milliseconds tryLimit);

 private:
  void _refresh();

  QStringList _apiBaseUrls;
  QString _listAccessCode;
  Timing _timing;
  QTimer _timer;
};
