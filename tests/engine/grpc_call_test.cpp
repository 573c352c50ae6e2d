#include "engine/grpc_call.h"

#include "base/http_request.h"

#include <gtest/gtest.h>

namespace {

TEST(GrpcFrame, AMessageIsPrefixedWithItsLengthAndReadBack) {
  EXPECT_EQ(grpcFrame("abc"), QByteArray("\0\0\0\0\3abc", 8));
  EXPECT_EQ(grpcFrame({}), QByteArray(5, '\0'));
  const QByteArray large(70000, 'x');
  EXPECT_EQ(grpcFrame(large).left(5), QByteArray("\0\0\1\x11\x70", 5));
  EXPECT_EQ(grpcUnframe(grpcFrame(large)), large);
  EXPECT_EQ(grpcUnframe(grpcFrame({})), QByteArray());
}

TEST(GrpcFrame, AnythingButOneWholeUncompressedMessageIsRefused) {
  const QByteArray bodies[] = {
      {},                                  // no frame at all
      QByteArray("\0\0\0", 3),             // a prefix cut short
      QByteArray("\0\0\0\0\5ab", 7),       // a message cut short
      QByteArray("\0\0\0\0\1ab", 7),       // bytes after the message
      QByteArray("\1\0\0\0\1a", 6),        // compressed, which was never asked for
      QByteArray("\0\xff\xff\xff\xff", 5), // a length far beyond the body
  };
  for (const QByteArray &body : bodies) EXPECT_FALSE(grpcUnframe(body)) << body.toHex().toStdString();
}

HttpResponse answer(int status, QList<HttpResponse::Header> headers, QByteArray body = {}) {
  return HttpResponse{status, std::move(headers), std::move(body)};
}

TEST(GrpcResult, TheStatusIsReadAsTheProtocolHasIt) {
  const struct {
    const char *name;
    HttpResponse response;
    int code;
    QString message;
  } cases[] = {
      {"ok", answer(200, {{"content-type", "application/grpc"}, {"grpc-status", "0"}}, grpcFrame("m")), 0, {}},
      {"failure", answer(200, {{"grpc-status", "2"}, {"grpc-message", "cannot find tag"}}), 2, "cannot find tag"},
      {"percent-encoded message", answer(200, {{"grpc-status", "5"}, {"grpc-message", "caf%C3%A9, 100%25"}}), 5,
       QStringLiteral("caf\u00e9, 100%")},
      // Sent in the headers and again in the trailers, each arrives joined: the later one counts.
      {"status sent twice", answer(200, {{"grpc-status", "0, 14"}, {"grpc-message", "starting, shutting down"}}), 14,
       "shutting down"},
      {"no status", answer(200, {{"content-type", "text/html"}}, "<html>"), 2,
       "the answer carries no gRPC status"},
      {"unreadable status", answer(200, {{"grpc-status", "ok"}}), 2, "the answer's gRPC status is unreadable"},
      {"malformed frame", answer(200, {{"grpc-status", "0"}}, QByteArray("\0\0\0\0\7m", 6)), 13,
       "the answer's frame is malformed"},
      // gRPC's mapping of the HTTP status of an answer that is not 200.
      {"HTTP 404", answer(404, {{"grpc-status", "0"}}), 12, "HTTP status 404"},
      {"HTTP 503", answer(503, {}), 14, "HTTP status 503"},
      {"HTTP 401", answer(401, {}), 16, "HTTP status 401"},
      {"HTTP 500", answer(500, {}), 2, "HTTP status 500"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const XrayResult<QByteArray> result = grpcResult(c.response);
    if (c.code == 0) {
      ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
      EXPECT_EQ(result.value(), QByteArray("m"));
      continue;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
