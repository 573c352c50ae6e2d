// The control API's messages must be byte-for-byte what the core speaks.
#include "observatory.pb.h"
#include "routing.pb.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace routing = xray::app::router::command;

namespace {

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(const std::string &text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

struct BalancerCase {
  const char *name;
  std::string overrideTarget;
  std::string principleTarget;
  std::string bytes;
};

// Names the case in test listings.
void PrintTo(const BalancerCase &c, std::ostream *out) { *out << c.name; }

class BalancerInfoWire : public ::testing::TestWithParam<BalancerCase> {};

TEST_P(BalancerInfoWire, EncodesAndDecodesLikeTheCore) {
  const BalancerCase &c = GetParam();
  routing::GetBalancerInfoResponse response;
  response.mutable_balancer()->mutable_override()->set_target(c.overrideTarget);
  response.mutable_balancer()->mutable_principle_target()->add_tag(c.principleTarget);
  EXPECT_EQ(hex(response.SerializeAsString()), c.bytes);

  routing::GetBalancerInfoResponse decoded;
  ASSERT_TRUE(decoded.ParseFromString(unhex(c.bytes)));
  EXPECT_TRUE(decoded.balancer().has_override());
  EXPECT_EQ(decoded.balancer().override().target(), c.overrideTarget);
  ASSERT_EQ(decoded.balancer().principle_target().tag_size(), 1);
  EXPECT_EQ(decoded.balancer().principle_target().tag(0), c.principleTarget);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, BalancerInfoWire,
    ::testing::Values(BalancerCase{"NoOverrideNothingFound", "", "", "0a062a0032020a00"},
                      BalancerCase{"OverrideAndPick", "proxy-2", "proxy-1",
                                   "0a162a09120770726f78792d3232090a0770726f78792d31"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OverrideBalancerTargetWire, EncodesAndDecodesLikeTheCore) {
  const std::string bytes = "0a0362616c120770726f78792d32";
  routing::OverrideBalancerTargetRequest request;
  request.set_balancertag("bal");
  request.set_target("proxy-2");
  EXPECT_EQ(hex(request.SerializeAsString()), bytes);

  routing::OverrideBalancerTargetRequest decoded;
  ASSERT_TRUE(decoded.ParseFromString(unhex(bytes)));
  EXPECT_EQ(decoded.balancertag(), "bal");
  EXPECT_EQ(decoded.target(), "proxy-2");
}

TEST(OutboundStatusWire, FieldNumbersMatchTheCore) {
  // alive=1 (varint), delay=2 (varint), outbound_tag=4 (bytes), the dead-outbound delay.
  xray::core::app::observatory::command::OutboundStatus status;
  status.set_alive(false);
  status.set_delay(99999999);
  status.set_outbound_tag("p");
  EXPECT_EQ(hex(status.SerializeAsString()), "10ffc1d72f220170");

  xray::core::app::observatory::command::GetOutboundStatusResponse response;
  ASSERT_TRUE(response.ParseFromString(unhex("0a0d0a0b08011078220570726f7879")));
  ASSERT_EQ(response.status().status_size(), 1);
  EXPECT_TRUE(response.status().status(0).alive());
  EXPECT_EQ(response.status().status(0).delay(), 120);
  EXPECT_EQ(response.status().status(0).outbound_tag(), "proxy");
}

TEST(GetBalancerInfoWire, SkipsFieldsItDoesNotKnow) {
  // The core's BalancerMsg carries more fields than we read (here field 7, a string).
  routing::GetBalancerInfoResponse decoded;
  ASSERT_TRUE(decoded.ParseFromString(unhex("0a093a01782a0032020a00")));
  EXPECT_EQ(decoded.balancer().override().target(), "");
  ASSERT_EQ(decoded.balancer().principle_target().tag_size(), 1);
  EXPECT_EQ(decoded.balancer().principle_target().tag(0), "");
}

}  // namespace
