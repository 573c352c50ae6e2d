#pragma once

#include "base/result.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class XrayControl;

// A failed call: the gRPC status code and message as the channel reported them.
struct XrayError {
  int code = 0;
  QString message;

  // "gRPC error 2 (UNKNOWN): cannot find tag"
  QString text() const;
};

// The answer of one control call: a value or the failure. Calls never throw.
template <typename T>
using XrayResult = Result<T, XrayError>;

// What GetBalancerInfo tells: the pinned target ("" when none) and the balancer's own pick.
struct BalancerInfo {
  QString overrideTarget;
  QStringList principleTargets;
  QString text;  // the whole response in the protobuf text form, for the debug output
};

// One entry of the observatory's answer. `delay` is in milliseconds, kDeadDelay for a dead outbound.
struct OutboundStatus {
  static constexpr qint64 kDeadDelay = 99999999;

  QString outboundTag;
  bool alive = false;
  qint64 delay = 0;
  QString lastErrorReason;
  qint64 lastSeenTime = 0;
  qint64 lastTryTime = 0;
};

// The client of the Xray core's control API over a plaintext channel to 127.0.0.1. Calls use the
// library's default options (no deadline); their completions arrive on the thread that owns the
// application object, like every other asynchronous result in the program. Destroying the client
// (or shutDown()) cancels the calls still in flight: their awaiters get a CANCELLED result.
//
// The gRPC side lives in a module loaded at the first client; should it be missing, every call
// fails with UNAVAILABLE and the module's load error.
class XrayApi {
 public:
  explicit XrayApi(quint16 port);
  ~XrayApi();
  // Has the control module loaded on a worker ahead of the first XrayApi (see ModuleLoader).
  // Await the result before the first XrayApi is made.
  static QFuture<void> preload();
  XrayApi(const XrayApi &) = delete;
  XrayApi &operator=(const XrayApi &) = delete;

  QCoro::Task<XrayResult<BalancerInfo>> getBalancerInfo(QString balancerTag);
  // An empty target lifts the override.
  QCoro::Task<XrayResult<void>> overrideBalancerTarget(QString balancerTag, QString target);
  QCoro::Task<XrayResult<QList<OutboundStatus>>> getOutboundStatus();

  // Cancels the calls in flight and refuses new ones (they complete at once as CANCELLED).
  void shutDown();

  quint16 port() const { return _port; }

 private:
  quint16 _port;
  std::unique_ptr<XrayControl> _control;
  XrayError _loadError;
};
