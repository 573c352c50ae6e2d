#pragma once

#include "engine/xray_api.h"

#include <QByteArray>

#include <chrono>
#include <optional>

class HttpAbort;
struct HttpResponse;
class QNetworkAccessManager;

// One unary gRPC call over Qt's own HTTP/2 (h2c with prior knowledge, the core's control API is
// plaintext on loopback): the request message goes out in one length-prefixed frame, the answer's
// frame and its status (the trailers, which Qt hands over as ordinary headers) come back.

// gRPC's status codes that the client itself gives.
namespace GrpcCode {
inline constexpr int ok = 0;
inline constexpr int cancelled = 1;
inline constexpr int unknown = 2;
inline constexpr int deadlineExceeded = 4;
inline constexpr int permissionDenied = 7;
inline constexpr int unimplemented = 12;
inline constexpr int internal = 13;
inline constexpr int unavailable = 14;
inline constexpr int unauthenticated = 16;
}  // namespace GrpcCode

// A message in gRPC's frame: no compression, its length in four bytes (big-endian), the message.
QByteArray grpcFrame(const QByteArray &message);
// The one message of a unary answer's body; nullopt when the body is not exactly one uncompressed
// frame.
std::optional<QByteArray> grpcUnframe(const QByteArray &body);

// What a call ended with, read from its HTTP answer as the protocol has it: a status other than 200
// maps to a gRPC code, otherwise the `grpc-status` and `grpc-message` trailers tell. The message
// bytes on status 0.
XrayResult<QByteArray> grpcResult(const HttpResponse &answer);

// Sends `message` to `path` ("/package.Service/Method") on 127.0.0.1:`port` and awaits the answer's
// message. The call ends by `limit` at the latest (DEADLINE_EXCEEDED; the server is told the same
// limit); `abort` ends it at once (CANCELLED). No connection, or one that breaks off, is UNAVAILABLE.
QCoro::Task<XrayResult<QByteArray>> callGrpc(QNetworkAccessManager *client, HttpAbort *abort, quint16 port,
                                            QByteArray path, QByteArray message,
                                            std::chrono::milliseconds limit);
