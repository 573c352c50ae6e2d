#include "engine/xray_api.h"

#include "base/module_loader.h"
#include "engine/xray_control.h"

namespace {

QString statusCodeName(int code) {
  static const char *const names[] = {
      "OK",       "CANCELLED",          "UNKNOWN",           "INVALID_ARGUMENT", "DEADLINE_EXCEEDED",
      "NOT_FOUND", "ALREADY_EXISTS",    "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
      "ABORTED",  "OUT_OF_RANGE",       "UNIMPLEMENTED",     "INTERNAL",         "UNAVAILABLE",
      "DATA_LOSS", "UNAUTHENTICATED"};
  if (code >= 0 && code < int(std::size(names))) return QString::fromLatin1(names[code]);
  return QStringLiteral("code %1").arg(code);
}

constexpr int kUnavailable = 14;

template <typename T>
QCoro::Task<XrayResult<T>> failWith(XrayError error) {
  co_return error;
}

}  // namespace

QString XrayError::text() const {
  return QStringLiteral("gRPC error %1 (%2): %3").arg(QString::number(code), statusCodeName(code), message);
}

XrayApi::XrayApi(quint16 port) : _port(port) {
  const auto create = ModuleLoader::function<XrayControlFactory>(QString::fromLatin1(kXrayControlModule), kXrayControlFactory);
  if (create.ok())
    _control.reset(create.value()(port));
  else
    _loadError = XrayError{kUnavailable, create.error().text()};
}

XrayApi::~XrayApi() = default;

QFuture<void> XrayApi::preload() {
  return ModuleLoader::preload(QString::fromLatin1(kXrayControlModule), kXrayControlPreparation);
}

void XrayApi::shutDown() {
  if (_control) _control->shutDown();
}

QCoro::Task<XrayResult<BalancerInfo>> XrayApi::getBalancerInfo(QString balancerTag) {
  if (!_control) return failWith<BalancerInfo>(_loadError);
  return _control->getBalancerInfo(std::move(balancerTag));
}

QCoro::Task<XrayResult<void>> XrayApi::overrideBalancerTarget(QString balancerTag, QString target) {
  if (!_control) return failWith<void>(_loadError);
  return _control->overrideBalancerTarget(std::move(balancerTag), std::move(target));
}

QCoro::Task<XrayResult<QList<OutboundStatus>>> XrayApi::getOutboundStatus() {
  if (!_control) return failWith<QList<OutboundStatus>>(_loadError);
  return _control->getOutboundStatus();
}
