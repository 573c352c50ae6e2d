#!/usr/bin/python3
"""The core's control API served by gRPC's own Python library (Debian's python3-grpcio): a peer that
shares no code with the client. Listens on 127.0.0.1 at a free port, which it prints as its first
line, and runs until its standard input closes.

    grpc_peer.py MESSAGES_DIR     (the *_pb2.py that protoc made from the client's .proto files)

GetBalancerInfo answers by the balancer tag it is asked for:
    "auto-leastping"  override "proxy-2", principle target "proxy-1"
    "missing"         fails with NOT_FOUND and a message that needs percent-encoding
    "silent"          never answers (the call ends with the client's deadline)
    "malformed"       answers bytes that are no GetBalancerInfoResponse
OverrideBalancerTarget accepts anything; GetOutboundStatus names two outbounds, one of them dead.
"""
import sys
import threading
from concurrent import futures

import grpc

sys.path.insert(0, sys.argv[1])
import observatory_pb2  # noqa: E402
import routing_pb2  # noqa: E402

MALFORMED = object()
# Field 1, length-delimited, with a length that never ends.
MALFORMED_BYTES = b"\x0a\xff\xff\xff"


def serialize(message):
    return MALFORMED_BYTES if message is MALFORMED else message.SerializeToString()


def get_balancer_info(request, context):
    if request.tag == "missing":
        context.abort(grpc.StatusCode.NOT_FOUND, "no balancer \u201cmissing\u201d, 100% sure")
    if request.tag == "silent":
        ended = threading.Event()
        context.add_callback(ended.set)
        ended.wait()
        return routing_pb2.GetBalancerInfoResponse()
    if request.tag == "malformed":
        return MALFORMED
    response = routing_pb2.GetBalancerInfoResponse()
    response.balancer.override.target = "proxy-2"
    response.balancer.principle_target.tag.append("proxy-1")
    return response


def override_balancer_target(request, context):
    return routing_pb2.OverrideBalancerTargetResponse()


def get_outbound_status(request, context):
    response = observatory_pb2.GetOutboundStatusResponse()
    alive = response.status.status.add()
    alive.outbound_tag, alive.alive, alive.delay = "proxy-1", True, 42
    dead = response.status.status.add()
    dead.outbound_tag, dead.alive, dead.delay = "proxy-2", False, 99999999
    dead.last_error_reason = "timeout"
    return response


def unary(function, request_type):
    return grpc.unary_unary_rpc_method_handler(
        function, request_deserializer=request_type.FromString, response_serializer=serialize)


def main():
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
    server.add_generic_rpc_handlers((
        grpc.method_handlers_generic_handler("xray.app.router.command.RoutingService", {
            "GetBalancerInfo": unary(get_balancer_info, routing_pb2.GetBalancerInfoRequest),
            "OverrideBalancerTarget": unary(override_balancer_target, routing_pb2.OverrideBalancerTargetRequest),
        }),
        grpc.method_handlers_generic_handler("xray.core.app.observatory.command.ObservatoryService", {
            "GetOutboundStatus": unary(get_outbound_status, observatory_pb2.GetOutboundStatusRequest),
        }),
    ))
    port = server.add_insecure_port("127.0.0.1:0")
    server.start()
    print(port, flush=True)
    sys.stdin.read()
    server.stop(0)


if __name__ == "__main__":
    main()
