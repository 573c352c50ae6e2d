#include "base/json_scan.h"

#include "base/preferences_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The closing quote found a character at a time: what textEnd must find.
const char *textEndSlowly(const char *from, const char *end) {
  for (const char *at = from; at < end; ++at) {
    if (*at == '\\') {
      ++at;
    } else if (*at == '"') {
      return at;
    }
  }
  return nullptr;
}

// Random JSON with what makes the scanning hard in its texts: quotes, backslashes, brackets, control
// characters (written \n or \u0001), and letters beyond ASCII.
Json randomValue(std::mt19937 &random, int depth) {
  const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
  const int kind = depth > 3 ? pick(3) : pick(5);
  if (kind == 0) return pick(2) ? Json(pick(1000)) : Json(nullptr);
  if (kind == 1 || kind == 2) {
    static const std::string pieces[] = {"\"", "\\", "[", "]", "{", "}", "a", "é", "\n", "\x01", "/", "\\\"", "u"};
    std::string text;
    for (int n = pick(12); n > 0; --n) text += pieces[pick(int(std::size(pieces)))];
    return Json(text);
  }
  Json nested = kind == 3 ? Json::array() : Json::object();
  for (int n = pick(5); n > 0; --n) {
    if (kind == 3) {
      nested.push_back(randomValue(random, depth + 1));
    } else {
      nested[std::string(1, char('a' + pick(6)))] = randomValue(random, depth + 1);
    }
  }
  return nested;
}

}  // namespace

TEST(JsonScanTest, TextEndIsTheQuoteAfterAnEvenRunOfBackslashes) {
  // Every length around the 64-byte blocks, over the characters that matter.
  std::mt19937 random(7);
  const char alphabet[] = {'\\', '"', 'a', '\\', 'x'};
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 200, ' ');
    for (char &c : text) c = alphabet[random() % std::size(alphabet)];
    SCOPED_TRACE(text);
    const char *from = text.data();
    const char *end = text.data() + text.size();
    ASSERT_EQ(JsonScan::textEnd(from, end), textEndSlowly(from, end));
  }
  const std::string quoted = std::string(100, 'a') + R"(\\\"x\\)" + '"' + "tail";
  EXPECT_EQ(JsonScan::textEnd(quoted.data(), quoted.data() + quoted.size()) - quoted.data(), 107);
}

TEST(JsonScanTest, AnEscapedValueEndsWhereItsWrittenFormEnds) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    Json value = randomValue(random, 0);
    if (!value.is_structured()) value = Json::array({value});
    // As the settings file holds it, compact or with white space between the values, and followed
    // by more of the list.
    const std::string list = round % 3 ? value.dump() : value.dump(2);
    const std::string written = jsonTextBody(list);
    const std::string stretch = written + jsonTextBody(R"(,{"id":"x]"}])");
    SCOPED_TRACE(written);
    const char *close = JsonScan::escapedBracketedEnd(stretch.data(), stretch.data() + stretch.size());
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(close - stretch.data(), qsizetype(written.size()));
  }
}

TEST(JsonScanTest, AnEscapedStretchItCannotReadIsLeftToTheCaller) {
  const struct {
    const char *name;
    std::string stretch;
    qsizetype end;  // -1: left to the caller
  } cases[] = {
      {"object", R"({\"a\":[1,{\"b\":\"]}\"}]},x)", 26},
      {"a text ending in a backslash", R"([\"a\\\\\"],x)", 11},
      {"an escaped quote at a block's edge", std::string(R"([\")") + std::string(58, 'a') + R"(\\\"]\"],x)", 69},
      {"not closed", R"([\"a\",[1])", -1},
      {"not a bracket", R"(\"a\")", -1},
      {"a quote of the outer text", R"([1,"2])", -1},
      {"a \\u escape in a text, which may spell a quote", R"([\"\u0022\"])", -1},
      {"a \\u escape between the values", R"([1\u002c2])", -1},
      {"an escape between the values other than white space", R"([1,\/2])", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const char *close = JsonScan::escapedBracketedEnd(c.stretch.data(), c.stretch.data() + c.stretch.size());
    EXPECT_EQ(close ? close - c.stretch.data() : -1, c.end);
  }
}
