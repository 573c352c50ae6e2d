#include "base/allowed_domains.h"

namespace {

QStringList &globalDomains() {
  static QStringList domains;
  return domains;
}

}  // namespace

const QStringList &AllowedDomains::domains() { return globalDomains(); }

void AllowedDomains::setDomains(QStringList domains) { globalDomains() = std::move(domains); }
