#include "base/preferences_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the JSON library's parser makes of the text: the reader must give exactly that.
std::optional<Json> parsed(const std::string &text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

}  // namespace

TEST(PreferencesTextTest, ReadsTheFileAsTheParserDoes) {
  using namespace std::string_literals;
  const std::string cases[] = {
      // Objects of texts, as the store writes them.
      R"({})",
      R"({"a":"1","vpn-keys-new":"[{\"id\":\"x\",\"title\":\"T\\\\n\"}]"})",
      " \t\r\n{ \"a\" : \"1\" ,\n\"b\":\"\"\t}\r\n ",
      R"({"esc":"\" \\ \/ \b \f \n \r \t"})",
      R"({"a":"1","b":"2","a":"3"})",
      "{\"utf8\":\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xed\x9f\xbf \xf4\x8f\xbf\xbf \x7f\"}",
      R"({"u":"\u00e9\u0000\ud83d\ude00"})",
      // Other values: left to the parser, which keeps them.
      R"({"n":1,"f":-1.5e3,"t":true,"z":null,"o":{"x":[1,"2"]},"s":"x"})",
      "\xef\xbb\xbf{\"bom\":\"1\"}",
      // Not an object, or not JSON.
      "", " ", "[]", "\"x\"", "5", "null",
      R"({"a":"1")", R"({"a":"1",})", R"({"a":"1"} x)", R"({"a":"1"}})", R"({"a" "1"})", R"({a:"1"})",
      R"({"a":"1)", R"({"a":"\x"})", R"({"a":"\u12"})", R"({"a":"\ud800"})", R"({"a":"\udc00"})",
      R"({"a":"\ud800\u0041"})", R"({"a":"x\)",
      "{\"a\":\"\x01\"}", "{\"a\":\"\t\"}", "{\"a\":\"\x80\"}", "{\"a\":\"\xc0\xaf\"}", "{\"a\":\"\xc3\"}",
      "{\"a\":\"\xe0\x80\xaf\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"\xf4\x90\x80\x80\"}", "{\"a\":\"\xf5\x80\x80\x80\"}",
      "{\"a\":\"\xe2\x82\"}", "{\"\xff\":\"1\"}", "\xef\xbb{}", "{\"a\":\"1\"}\0"s, "{\"a\":\"1\0\"}"s,
  };
  for (const std::string &text : cases) {
    SCOPED_TRACE(text);
    const auto expected = parsed(text);
    const auto read = readPreferencesText(QByteArrayView(text.data(), qsizetype(text.size())));
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(*read, *expected);
      EXPECT_EQ(read->dump(), expected->dump());  // member order too
    }
  }
}

TEST(PreferencesTextTest, WritesATextAsTheLibraryDumpsIt) {
  using namespace std::string_literals;
  const std::string cases[] = {
      "", "plain", "[{\"id\":\"x\",\"title\":\"a\\\\b\"}]", "\t\n\r\b\f\x01\x1f\x7f /",
      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 mixed \xd0\xb6\xd0\xb6\xd0\xb6",
      // Malformed UTF-8, replaced, also where a piece would end.
      "a\xe2\x82" "b", "\xe2\x82", "ab\xc3", "\x80\x80x", "\xed\xa0\x80z", "\xf4\x90\x80\x80", "x\0y"s,
  };
  for (const std::string &text : cases) {
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(1) << 20}) {
      SCOPED_TRACE(text + " / " + std::to_string(piece));
      std::string written;
      EXPECT_TRUE(writeJsonText(text, [&](std::string_view part) {
        written += part;
        return true;
      }, piece));
      EXPECT_EQ(written, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    // The same between its quotes, and read back as the text it stands for.
    const std::string dumped = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    const std::string body = jsonTextBody(text);
    EXPECT_EQ(body, dumped.substr(1, dumped.size() - 2));
    EXPECT_EQ(decodeJsonTextBody(QByteArrayView(body.data(), qsizetype(body.size()))),
              Json::parse(dumped).get<std::string>());
  }
  // A failed write ends it.
  int calls = 0;
  EXPECT_FALSE(writeJsonText("abcdef", [&](std::string_view) { return ++calls < 2; }, 2));
  EXPECT_EQ(calls, 2);
}

TEST(PreferencesTextTest, TellsWhereEachTextStandsAndReadsItBack) {
  const std::string text = R"( {"a":"1", "b" : "x\"y\\z\u00e9" ,"c":""} )";
  std::vector<PreferencesTextSpan> spans;
  // \u escapes are the parser's: no places then.
  ASSERT_TRUE(readPreferencesText(QByteArrayView(text.data(), qsizetype(text.size())), &spans));
  EXPECT_TRUE(spans.empty());
  const std::string usual = R"( {"a":"1", "b" : "x\"y\\z" ,"c":""} )";
  ASSERT_TRUE(readPreferencesText(QByteArrayView(usual.data(), qsizetype(usual.size())), &spans));
  ASSERT_EQ(spans.size(), 3u);
  const std::string expected[] = {"1", R"(x\"y\\z)", ""};
  const char *names[] = {"a", "b", "c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(spans[i].name, names[i]);
    EXPECT_EQ(usual.substr(size_t(spans[i].offset), size_t(spans[i].size)), expected[i]);
  }
  // Bodies that are not a text.
  for (const char *body : {R"(")", R"(a"b)", R"(\)", R"(\x)", R"(\u12)", "\x01"})
    EXPECT_FALSE(decodeJsonTextBody(QByteArrayView(body))) << body;
  EXPECT_EQ(decodeJsonTextBody(QByteArrayView(R"(\u00e9\n)")), "\xc3\xa9\n");
  EXPECT_EQ(decodeJsonTextBody(QByteArrayView(R"(x\\y)")), R"(x\y)");
}
