#pragma once

#include "engine/xray_api.h"

// The calls of the core's control API as the module that speaks gRPC implements them. XrayApi
// loads the module at its first use and forwards to one of these.
class XrayControl {
 public:
  virtual ~XrayControl() = default;
  virtual QCoro::Task<XrayResult<BalancerInfo>> getBalancerInfo(QString balancerTag) = 0;
  virtual QCoro::Task<XrayResult<void>> overrideBalancerTarget(QString balancerTag, QString target) = 0;
  virtual QCoro::Task<XrayResult<QList<OutboundStatus>>> getOutboundStatus() = 0;
  virtual void shutDown() = 0;
};

// The module and the function it exports to make a control client for the core on 127.0.0.1:`port`.
inline constexpr const char *kXrayControlModule = "kelmo_xray_control";
inline constexpr const char *kXrayControlFactory = "kelmoCreateXrayControl";
using XrayControlFactory = XrayControl *(quint16 port);
// ...and the one that sets gRPC up ahead of the first client, on a worker (XrayApi::preload).
inline constexpr const char *kXrayControlPreparation = "kelmoPrepareXrayControl";
