#pragma once

#include "base/result.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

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

// The client of the Xray core's control API (gRPC over a plaintext HTTP/2 channel to 127.0.0.1),
// spoken with Qt's own HTTP/2 and protobuf-lite messages. Every call ends by `callLimit` at the latest
// (DEADLINE_EXCEEDED): a core that stops answering must not have calls pile up. Completions arrive
// on the thread that owns the application object, like every other asynchronous result in the
// program. Destroying the client (or shutDown()) cancels the calls still in flight: their awaiters
// get a CANCELLED result.
//
// The messages are encoded and decoded by a module loaded at the first client (xray_control.h);
// should it be missing, every call fails with UNAVAILABLE and the module's load error.
class XrayApi {
 public:
  // Half the health tick: a call of one tick is over before the next one asks again.
  static constexpr std::chrono::milliseconds kCallLimit{5000};

  explicit XrayApi(quint16 port, std::chrono::milliseconds callLimit = kCallLimit);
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

  // What the calls share with the coroutines that run them, which may outlive the client.
  struct Channel;

 private:
  quint16 _port;
  std::shared_ptr<Channel> _channel;
};
