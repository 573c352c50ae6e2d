// The control API's messages in protobuf-lite; loaded by XrayApi at its first use.
#include "engine/xray_control.h"

#include "observatory.pb.h"
#include "routing.pb.h"

#include <QStringList>

namespace routing = xray::app::router::command;
namespace observatory = xray::core::app::observatory::command;

namespace {

QByteArray bytesOf(const google::protobuf::MessageLite &message) {
  QByteArray bytes(qsizetype(message.ByteSizeLong()), Qt::Uninitialized);
  message.SerializeToArray(bytes.data(), int(bytes.size()));
  return bytes;
}

bool parse(google::protobuf::MessageLite &message, const QByteArray &bytes) {
  return message.ParseFromArray(bytes.constData(), int(bytes.size()));
}

QString text(const std::string &bytes) { return QString::fromStdString(bytes); }

// The answer in protobuf's short text form (lite messages have none of their own), for the debug
// output.
QString shortText(const routing::GetBalancerInfoResponse &response) {
  if (!response.has_balancer()) return {};
  const routing::BalancerMsg &balancer = response.balancer();
  QStringList parts;
  if (balancer.has_override()) {
    const std::string &target = balancer.override().target();
    parts << (target.empty() ? QStringLiteral("override { }")
                             : QStringLiteral("override { target: \"%1\" }").arg(text(target)));
  }
  if (balancer.has_principle_target()) {
    QStringList tags;
    for (const std::string &tag : balancer.principle_target().tag()) tags << QStringLiteral("tag: \"%1\"").arg(text(tag));
    parts << QStringLiteral("principle_target { %1 }").arg(tags.join(QLatin1Char(' ')));
  }
  return QStringLiteral("balancer { %1 }").arg(parts.join(QLatin1Char(' ')));
}

QByteArray balancerInfoRequest(const QString &balancerTag) {
  routing::GetBalancerInfoRequest request;
  request.set_tag(balancerTag.toStdString());
  return bytesOf(request);
}

std::optional<BalancerInfo> balancerInfo(const QByteArray &message) {
  routing::GetBalancerInfoResponse response;
  if (!parse(response, message)) return std::nullopt;
  BalancerInfo info;
  info.overrideTarget = text(response.balancer().override().target());
  for (const std::string &target : response.balancer().principle_target().tag()) info.principleTargets.append(text(target));
  info.text = shortText(response);
  return info;
}

QByteArray overrideRequest(const QString &balancerTag, const QString &target) {
  routing::OverrideBalancerTargetRequest request;
  request.set_balancertag(balancerTag.toStdString());
  request.set_target(target.toStdString());
  return bytesOf(request);
}

bool overrideAnswer(const QByteArray &message) {
  routing::OverrideBalancerTargetResponse response;
  return parse(response, message);
}

std::optional<QList<OutboundStatus>> outboundStatuses(const QByteArray &message) {
  observatory::GetOutboundStatusResponse response;
  if (!parse(response, message)) return std::nullopt;
  QList<OutboundStatus> statuses;
  statuses.reserve(response.status().status_size());
  for (const observatory::OutboundStatus &status : response.status().status()) {
    statuses.append(OutboundStatus{text(status.outbound_tag()), status.alive(), status.delay(),
                                   text(status.last_error_reason()), status.last_seen_time(), status.last_try_time()});
  }
  return statuses;
}

constexpr XrayMessages kMessages{balancerInfoRequest, balancerInfo, overrideRequest, overrideAnswer, outboundStatuses};

}  // namespace

extern "C" Q_DECL_EXPORT const XrayMessages *kelmoXrayMessages() { return &kMessages; }
