#include "keys/vpn_key_list_reader.h"

#include "base/preferences_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the list read as one document tree gives: the reader must give the same keys.
std::string keysOfTree(const std::string &text) {
  Json keys = Json::array();
  const Json list = Json::parse(text, nullptr, false);
  if (!list.is_discarded() && list.is_array()) {
    for (const Json &element : list) {
      if (!element.is_object()) break;
      if (auto key = VpnKeyNew::fromJson(element)) keys.push_back(key->toJson());
    }
  }
  return keys.dump();
}

std::string keysOfReader(const std::string &text) {
  Json keys = Json::array();
  for (const VpnKeyNew &key : readVpnKeyList(text)) keys.push_back(key.toJson());
  return keys.dump();
}

const std::string kEntry =
    R"({"staticLink":"vless://u@h.example:443?security=tls&type=tcp#A","tag":"t1","title":"A","location":null,)"
    R"("address":"h.example","port":443,"uuid":"u","sni":"h.example","security":"tls","publicKey":null,)"
    R"("shortId":null,"fingerprint":"chrome","flow":null,"type":"tcp","xhttpParams":null,"wsParams":null,)"
    R"("alpn":["h2",["x"],{"y":1}],"fragmentParams":null,"muxConcurrency":null,"tags":["[a]","b"]})";
// Dropped: REALITY without its public key.
const std::string kDropped =
    R"({"staticLink":"vless://u@h:1?type=tcp","tag":"t2","title":"B","address":"h","port":1,"uuid":"u",)"
    R"("sni":"s","security":"reality","shortId":"1","fingerprint":"x","type":"tcp","tags":[]})";

std::string key(const std::string &id, const std::string &statics) {
  return R"({"id":")" + id + R"(","title":"T )" + id + R"(","subscriptionLink":null,"vlessStatics":)" + statics + "}";
}

// The stored lists of the tests below: the usual ones, and every odd shape of the JSON.
std::vector<std::string> storedLists() {
  const std::string two = "[" + kEntry + "," + kDropped + "," + kEntry + "]";
  return {
      "[" + key("a", two) + "," + key("b", "[]") + "]",
      "[" + key("a", two) + "," + key("b", "null") + "," + key("c", "[" + kEntry + "]") + "]",
      // Keys that cannot be read are left out; the rest stay.
      "[" + key("a", "[" + kEntry + ",1]") + "," + key("b", two) + "]",
      "[" + key("a", "{}") + "," + key("b", "[[" + kEntry + "]]") + "," + key("c", "[]") + "]",
      R"([{"title":"no id","vlessStatics":[)" + kEntry + "]}," + key("b", "[]") + "]",
      R"([{"id":"i","title":7,"vlessStatics":[]},{"id":"i","title":"t","subscriptionLink":5}])",
      R"([{"id":"i","title":"t","vlessStatics":[)" + kEntry + "]," + R"("subscriptionLink":"https://s.example/x"}])",
      // A repeated member counts once, as the last one.
      R"([{"id":"i","title":"t","vlessStatics":[)" + kEntry + R"(],"vlessStatics":null}])",
      R"([{"id":"i","title":"t","vlessStatics":null,"vlessStatics":[)" + kEntry + "]}]",
      R"([{"id":"i","title":"t","vlessStatics":[1],"vlessStatics":[)" + kEntry + "]}]",
      R"([{"id":"i","title":"t","vlessStatics":[)" + kEntry + R"(],"vlessStatics":[]}])",
      // An element that is not an object ends the list.
      "[" + key("a", two) + ",5," + key("b", two) + "]",
      "[" + key("a", two) + ",[" + key("b", two) + "]," + key("c", two) + "]",
      "[null]",
      "[]",
      // Members beside the known ones, nested, and escapes.
      R"([{"id":"i\u00e9","title":"t\"q","x":{"vlessStatics":[1]},"y":[[{}]],"vlessStatics":[)" + kEntry + "]}]",
      // Not a list, or not JSON: no keys at all, also after the end of the list.
      key("a", two),
      "5",
      "\"[]\"",
      "",
      "[" + key("a", two) + "," + key("b", two),
      "[" + key("a", two) + "] x",
      "[" + key("a", two) + ",5,{]",
      "[" + key("a", "[" + kEntry + ",{\"tag\":}]") + "]",
  };
}

// The keys without their entries: what the first frame shows of them.
std::string headersOf(const QList<VpnKeyNew> &keys) {
  Json out = Json::array();
  for (VpnKeyNew key : keys) {
    key.vlessStatics.clear();
    out.push_back(key.toJson());
  }
  return out.dump();
}

}  // namespace

TEST(VpnKeyListReaderTest, GivesTheKeysOfTheWholeTree) {
  const std::vector<std::string> cases = storedLists();
  for (const std::string &text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(keysOfReader(text), keysOfTree(text));
  }
  // The cases do read keys and entries (the comparison is not between two empty lists).
  EXPECT_EQ(readVpnKeyList(cases[0]).size(), 2);
  EXPECT_EQ(readVpnKeyList(cases[0]).front().vlessStatics.size(), 2);
  EXPECT_EQ(readVpnKeyList(cases[1]).size(), 3);
}

TEST(VpnKeyListReaderTest, TheHeadersAreTheKeysOfTheWholeReadingWithoutTheirEntries) {
  for (const std::string &text : storedLists()) {
    SCOPED_TRACE(text);
    const std::optional<QList<VpnKeyNew>> headers = readVpnKeyHeaders(text);
    for (const VpnKeyNew &key : headers.value_or(QList<VpnKeyNew>())) EXPECT_TRUE(key.vlessStatics.isEmpty());
    // Broken JSON further on is seen only by the whole reading (which then gives no keys): the
    // provider takes what that gives.
    if (headers && Json::accept(text)) {
      EXPECT_EQ(headersOf(*headers), headersOf(readVpnKeyList(text)));
    }
    // The same from the list as the preferences file holds it, inside a JSON text.
    const std::optional<QList<VpnKeyNew>> inText = readVpnKeyHeadersInText(jsonTextBody(text));
    EXPECT_EQ(inText.has_value(), headers.has_value());
    if (inText && headers) {
      EXPECT_EQ(headersOf(*inText), headersOf(*headers));
    }
  }
  // The usual shape is read so, titles and links included.
  const std::string usual = "[" + key("a", "[" + kEntry + "," + kEntry + "]") + "," +
                            R"({"id":"b","title":"Т \"b\"","subscriptionLink":"https://s.example/x","vlessStatics":[]}])";
  const std::optional<QList<VpnKeyNew>> headers = readVpnKeyHeaders(usual);
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->size(), 2);
  EXPECT_EQ(headers->at(0).id, QStringLiteral("a"));
  EXPECT_EQ(headers->at(1).title, QStringLiteral("Т \"b\""));
  EXPECT_EQ(headers->at(1).subscriptionLink, QStringLiteral("https://s.example/x"));
  EXPECT_FALSE(headers->at(0).subscriptionLink);
}
