/*
 * Every public call first checks that the control module loaded; if it did not, it returns a task
 * that completes at once with the stored load error. Otherwise a coroutine that holds a shared
 * pointer to the Channel has the module encode the request, sends it with callGrpc and has the
 * module decode the answer. shutDown aborts the Channel's HttpAbort, which ends the calls in
 * flight and makes later ones fail as CANCELLED. The network client is made lazily by the first
 * call.
 */
#include "engine/xray_api.h"

#include "base/delete_later.h"
#include "base/http_request.h"
#include "base/module_loader.h"
#include "engine/grpc_call.h"
#include "engine/xray_control.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// The table is indexed by gRPC code, 0 to 16. Any code outside it, such as 20, gives "code 20".
QString statusCodeName(int code) {
  static const char *const names[] = {
      "OK",       "CANCELLED",          "UNKNOWN",           "INVALID_ARGUMENT", "DEADLINE_EXCEEDED",
      "NOT_FOUND", "ALREADY_EXISTS",    "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
      "ABORTED",  "OUT_OF_RANGE",       "UNIMPLEMENTED",     "INTERNAL",         "UNAVAILABLE",
      "DATA_LOSS", "UNAUTHENTICATED"};
  if (code >= 0 && code < int(std::size(names))) return QString::fromLatin1(names[code]);
  return QStringLiteral("code %1").arg(code);
}

// Used when a call came back with status OK but the module could not decode its answer.
XrayError unreadable() { return XrayError{GrpcCode::internal, QStringLiteral("the answer could not be read")}; }

}  // namespace

struct XrayApi::Channel {
  quint16 port = 0;
  std::chrono::milliseconds callLimit;
  const XrayMessages *messages = nullptr;
  XrayError loadError;
  LaterPtr<HttpAbort> abort{new HttpAbort};
  // Made at the first call.
  LaterPtr<QNetworkAccessManager> client;

  QCoro::Task<XrayResult<QByteArray>> call(QByteArray path, QByteArray message) {
    // The manager is created on the first call only, so a client whose module failed to load never
    // makes one.
    if (!client) {
      client.reset(new QNetworkAccessManager);
      // The core listens on loopback: no proxy may sit in between, least of all the system proxy,
      // which points at the core itself.
      client->setProxy(QNetworkProxy::NoProxy);
    }
    // callGrpc links this call's own abort to the shared `abort`, so shutDown reaches every call
    // made through this channel.
    return callGrpc(client.get(), abort.get(), port, std::move(path), std::move(message), callLimit);
  }
};

namespace {

// Lets the public methods hand back a task of the expected type that only carries the error,
// without sending anything.
template <typename T>
QCoro::Task<XrayResult<T>> failWith(XrayError error) {
  co_return error;
}

// The coroutines keep the channel alive by value, so a client destroyed mid-call leaves them nothing
// dangling.
QCoro::Task<XrayResult<BalancerInfo>> balancerInfoWith(std::shared_ptr<XrayApi::Channel> channel, QString tag) {
  const XrayResult<QByteArray> answer = co_await channel->call(
      "/xray.app.router.command.RoutingService/GetBalancerInfo", channel->messages->balancerInfoRequest(tag));
  if (!answer.ok()) co_return answer.error();
  std::optional<BalancerInfo> info = channel->messages->balancerInfo(answer.value());
  if (!info) co_return unreadable();
  co_return std::move(*info);
}

QCoro::Task<XrayResult<void>> overrideWith(std::shared_ptr<XrayApi::Channel> channel, QString balancerTag,
                                           QString target) {
  const XrayResult<QByteArray> answer =
      co_await channel->call("/xray.app.router.command.RoutingService/OverrideBalancerTarget",
                             channel->messages->overrideRequest(balancerTag, target));
  if (!answer.ok()) co_return answer.error();
  if (!channel->messages->overrideAnswer(answer.value())) co_return unreadable();
  co_return XrayResult<void>();
}

QCoro::Task<XrayResult<QList<OutboundStatus>>> outboundStatusWith(std::shared_ptr<XrayApi::Channel> channel) {
  // The request has no fields: its encoding is empty.
  const XrayResult<QByteArray> answer =
      co_await channel->call("/xray.core.app.observatory.command.ObservatoryService/GetOutboundStatus", QByteArray());
  if (!answer.ok()) co_return answer.error();
  // The observatory's list can be long, so it is decoded on a worker thread and the result is
  // awaited here.
  std::optional<QList<OutboundStatus>> statuses =
      co_await QtConcurrent::run(channel->messages->outboundStatuses, answer.value());
  if (!statuses) co_return unreadable();
  co_return std::move(*statuses);
}

}  // namespace

QString XrayError::text() const {
  return QStringLiteral("gRPC error %1 (%2): %3").arg(QString::number(code), statusCodeName(code), message);
}

// If the module's getter cannot be resolved, `messages` stays null and the load error is kept as
// UNAVAILABLE, which every call then returns.
XrayApi::XrayApi(quint16 port, std::chrono::milliseconds callLimit)
    : _port(port), _channel(std::make_shared<Channel>()) {
  _channel->port = port;
  _channel->callLimit = callLimit;
  const auto messages =
      ModuleLoader::function<XrayMessagesGetter>(QString::fromLatin1(kXrayControlModule), kXrayMessagesSymbol);
  if (messages.ok())
    _channel->messages = messages.value()();
  else
    _channel->loadError = XrayError{GrpcCode::unavailable, messages.error().text()};
}

// Cancelling is enough here because running coroutines hold the Channel themselves; the Channel
// outlives this object until they finish.
XrayApi::~XrayApi() { shutDown(); }

QFuture<void> XrayApi::preload() { return ModuleLoader::preload(QString::fromLatin1(kXrayControlModule)); }

// callGrpc checks this flag before sending, so calls made after it complete at once as CANCELLED
// instead of waiting for the limit.
void XrayApi::shutDown() { _channel->abort->abort(); }

QCoro::Task<XrayResult<BalancerInfo>> XrayApi::getBalancerInfo(QString balancerTag) {
  if (!_channel->messages) return failWith<BalancerInfo>(_channel->loadError);
  return balancerInfoWith(_channel, std::move(balancerTag));
}

QCoro::Task<XrayResult<void>> XrayApi::overrideBalancerTarget(QString balancerTag, QString target) {
  if (!_channel->messages) return failWith<void>(_channel->loadError);
  return overrideWith(_channel, std::move(balancerTag), std::move(target));
}

QCoro::Task<XrayResult<QList<OutboundStatus>>> XrayApi::getOutboundStatus() {
  if (!_channel->messages) return failWith<QList<OutboundStatus>>(_channel->loadError);
  return outboundStatusWith(_channel);
}
