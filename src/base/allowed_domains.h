#pragma once

#include <QStringList>

// The service's own domains, as the service API last listed them. A subscription link that
// contains one of them is fetched through the service's mirror hosts; while the list is empty,
// every link counts as the service's own. This list is the one piece of program-wide state outside
// the state holders: it is read at the start of every key extraction.
class AllowedDomains {
 public:
  static const QStringList &domains();
  static void setDomains(QStringList domains);
};
