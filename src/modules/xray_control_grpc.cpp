// The module that speaks gRPC to the core's control API; loaded by XrayApi at its first use.
#include "engine/xray_control.h"

#include "observatory.grpc.pb.h"
#include "routing.grpc.pb.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <functional>
#include <mutex>

namespace routing = xray::app::router::command;
namespace observatory = xray::core::app::observatory::command;

namespace {

XrayError errorOf(const grpc::Status &status) {
  return XrayError{int(status.error_code()), QString::fromStdString(status.error_message())};
}

XrayError shutDownError() {
  return XrayError{int(grpc::StatusCode::CANCELLED), QStringLiteral("the control channel is shut down")};
}

// Counts the gRPC callbacks that have not yet handed their result to the application thread, so
// that the client can make sure none of them touches Qt after it is gone.
class InFlight {
 public:
  void begin() {
    std::lock_guard lock(_mutex);
    ++_count;
  }
  void end() {
    std::lock_guard lock(_mutex);
    if (--_count == 0) _idle.notify_all();
  }
  void waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(_mutex);
    _idle.wait_for(lock, limit, [this] { return _count == 0; });
  }

 private:
  std::mutex _mutex;
  std::condition_variable _idle;
  int _count = 0;
};

template <typename Request, typename Response>
struct Call {
  grpc::ClientContext context;
  Request request;
  Response response;
  grpc::Status status;
  std::coroutine_handle<> waiter;
  // Run on the gRPC thread once the call has ended, before the waiter resumes: reading a large answer
  // there leaves the application thread plain values to take.
  std::function<void(Call &)> onEnd;
};

struct Shared {
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<routing::RoutingService::Stub> routing;
  std::unique_ptr<observatory::ObservatoryService::Stub> observatory;
  std::shared_ptr<InFlight> inFlight = std::make_shared<InFlight>();
  // Calls started and not yet resumed; touched on the application thread only.
  QList<std::weak_ptr<grpc::ClientContext>> pending;
  bool shutDown = false;
};

// Starts one unary call through the callback API and resumes the awaiting coroutine on the
// application thread once the call has ended, whatever its outcome.
template <typename Request, typename Response>
class CallAwaiter {
 public:
  using Start = std::function<void(grpc::ClientContext *, const Request *, Response *,
                                   std::function<void(grpc::Status)>)>;

  CallAwaiter(Shared &shared, Request request, Start start,
              std::function<void(Call<Request, Response> &)> onEnd = nullptr)
      : _shared(shared), _call(std::make_shared<Call<Request, Response>>()), _start(std::move(start)) {
    _call->request = std::move(request);
    _call->onEnd = std::move(onEnd);
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> waiter) {
    _call->waiter = waiter;
    _shared.pending.removeIf([](const auto &context) { return context.expired(); });
    _shared.pending.append(std::shared_ptr<grpc::ClientContext>(_call, &_call->context));
    std::shared_ptr<InFlight> inFlight = _shared.inFlight;
    inFlight->begin();
    _start(&_call->context, &_call->request, &_call->response,
           [call = _call, inFlight](grpc::Status status) mutable {
             // A gRPC thread. The call's last reference must go on the application thread, so it
             // moves into the posted functor.
             call->status = std::move(status);
             if (call->onEnd) call->onEnd(*call);
             if (QCoreApplication *app = QCoreApplication::instance()) {
               QMetaObject::invokeMethod(
                   app, [call = std::move(call)] { call->waiter.resume(); }, Qt::QueuedConnection);
             }
             inFlight->end();
           });
  }

  std::shared_ptr<Call<Request, Response>> await_resume() { return std::move(_call); }

 private:
  Shared &_shared;
  std::shared_ptr<Call<Request, Response>> _call;
  Start _start;
};

// The coroutines keep the shared state alive by value, so a client destroyed mid-call leaves them
// nothing dangling.
QCoro::Task<XrayResult<BalancerInfo>> balancerInfoWith(std::shared_ptr<Shared> shared, QString tag) {
  if (shared->shutDown) co_return shutDownError();
  routing::GetBalancerInfoRequest request;
  request.set_tag(tag.toStdString());
  auto *stub = shared->routing->async();
  // Made before the await: GCC 12 destroys a capturing lambda made inside a co_await twice.
  auto start = [stub](auto *context, auto *req, auto *resp, auto done) {
    stub->GetBalancerInfo(context, req, resp, std::move(done));
  };
  auto call = co_await CallAwaiter<routing::GetBalancerInfoRequest, routing::GetBalancerInfoResponse>(
      *shared, std::move(request), std::move(start));
  if (!call->status.ok()) co_return errorOf(call->status);
  const routing::BalancerMsg &balancer = call->response.balancer();
  BalancerInfo info;
  info.overrideTarget = QString::fromStdString(balancer.override().target());
  for (const std::string &target : balancer.principle_target().tag())
    info.principleTargets.append(QString::fromStdString(target));
  info.text = QString::fromStdString(call->response.ShortDebugString());
  co_return info;
}

QCoro::Task<XrayResult<void>> overrideWith(std::shared_ptr<Shared> shared, QString balancerTag,
                                           QString target) {
  if (shared->shutDown) co_return shutDownError();
  routing::OverrideBalancerTargetRequest request;
  request.set_balancertag(balancerTag.toStdString());
  request.set_target(target.toStdString());
  auto *stub = shared->routing->async();
  auto start = [stub](auto *context, auto *req, auto *resp, auto done) {
    stub->OverrideBalancerTarget(context, req, resp, std::move(done));
  };
  auto call =
      co_await CallAwaiter<routing::OverrideBalancerTargetRequest, routing::OverrideBalancerTargetResponse>(
          *shared, std::move(request), std::move(start));
  if (!call->status.ok()) co_return errorOf(call->status);
  co_return XrayResult<void>();
}

QCoro::Task<XrayResult<QList<OutboundStatus>>> outboundStatusWith(std::shared_ptr<Shared> shared) {
  if (shared->shutDown) co_return shutDownError();
  auto *stub = shared->observatory->async();
  auto start = [stub](auto *context, auto *req, auto *resp, auto done) {
    stub->GetOutboundStatus(context, req, resp, std::move(done));
  };
  // An answer names every outbound of the key, thousands of them: it is read, and let go of, on the
  // gRPC thread.
  auto statuses = std::make_shared<QList<OutboundStatus>>();
  using StatusCall = Call<observatory::GetOutboundStatusRequest, observatory::GetOutboundStatusResponse>;
  auto read = [statuses](StatusCall &ended) {
    if (!ended.status.ok()) return;
    statuses->reserve(ended.response.status().status_size());
    for (const observatory::OutboundStatus &status : ended.response.status().status()) {
      statuses->append(OutboundStatus{QString::fromStdString(status.outbound_tag()), status.alive(),
                                      status.delay(), QString::fromStdString(status.last_error_reason()),
                                      status.last_seen_time(), status.last_try_time()});
    }
    observatory::GetOutboundStatusResponse().Swap(&ended.response);
  };
  auto call =
      co_await CallAwaiter<observatory::GetOutboundStatusRequest, observatory::GetOutboundStatusResponse>(
          *shared, {}, std::move(start), std::move(read));
  if (!call->status.ok()) co_return errorOf(call->status);
  co_return std::move(*statuses);
}

class GrpcXrayControl final : public XrayControl {
 public:
  explicit GrpcXrayControl(quint16 port) : _shared(std::make_shared<Shared>()) {
    grpc::ChannelArguments arguments;
    // The core listens on loopback; a proxy named in the environment must never sit in between.
    arguments.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    _shared->channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                                 grpc::InsecureChannelCredentials(), arguments);
    _shared->routing = routing::RoutingService::NewStub(_shared->channel);
    _shared->observatory = observatory::ObservatoryService::NewStub(_shared->channel);
  }

  ~GrpcXrayControl() override {
    shutDown();
    // Cancelled calls report back within moments; after this no gRPC thread posts anything for us.
    _shared->inFlight->waitIdle(std::chrono::seconds(2));
  }

  void shutDown() override {
    _shared->shutDown = true;
    for (const auto &weak : std::as_const(_shared->pending)) {
      if (auto context = weak.lock()) context->TryCancel();
    }
    _shared->pending.clear();
  }

  QCoro::Task<XrayResult<BalancerInfo>> getBalancerInfo(QString balancerTag) override {
    return balancerInfoWith(_shared, std::move(balancerTag));
  }

  QCoro::Task<XrayResult<void>> overrideBalancerTarget(QString balancerTag, QString target) override {
    return overrideWith(_shared, std::move(balancerTag), std::move(target));
  }

  QCoro::Task<XrayResult<QList<OutboundStatus>>> getOutboundStatus() override { return outboundStatusWith(_shared); }

 private:
  std::shared_ptr<Shared> _shared;
};

}  // namespace

extern "C" Q_DECL_EXPORT XrayControl *kelmoCreateXrayControl(quint16 port) { return new GrpcXrayControl(port); }

// gRPC's start (its threads, its configuration) is made by the process's first channel, on the thread
// that makes it: several milliseconds. Done here, on a worker ahead of the first connect, and kept for
// the life of the process, as the module itself is.
extern "C" Q_DECL_EXPORT void kelmoPrepareXrayControl() {
  static std::once_flag once;
  std::call_once(once, [] {
    grpc_init();
    // A channel is only made, never used: no connection is opened.
    (void)grpc::CreateCustomChannel("127.0.0.1:1", grpc::InsecureChannelCredentials(), grpc::ChannelArguments());
  });
}
