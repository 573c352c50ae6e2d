/*
 * Checks that CompactJson escapes strings exactly as nlohmann::json's dump() does, and that nested
 * objects and arrays come out without white space, in the order they were written.
 */
#include "engine/compact_json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Texts come out exactly as a standard JSON writer escapes them.
TEST(CompactJson, EscapesTextsLikeAStandardWriter) {
  const std::string texts[] = {"",
                               "plain",
                               "quote \" and backslash \\",
                               std::string("controls \b\f\n\r\t \x01\x1f\x7f end"),
                               std::string("nul \0 inside", 12),
                               "Белые списки, 日本, 🇳🇱",
                               "slash / stays"};
  for (const std::string &text : texts) {
    CompactJson json;
    json.value(std::string_view(text));
    EXPECT_EQ(json.utf8().toStdString(), nlohmann::json(text).dump()) << text;
  }
}

TEST(CompactJson, NestsWithoutWhiteSpaceInWritingOrder) {
  CompactJson json;
  // Each end() closes the innermost open container: this chain closes only the empty object,
  // leaving the list and the outer object open for the next line.
  json.beginObject().member("z", 1).key("list").beginArray().value(true).value(false).beginObject().end();
  json.beginArray().end().end().member("a", QStringLiteral("é")).key("empty").beginObject().end().end();
  EXPECT_EQ(json.text(), QStringLiteral(R"({"z":1,"list":[true,false,{},[]],"a":"é","empty":{}})"));
}

}  // namespace
