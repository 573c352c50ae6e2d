#include "keys/vpn_key.h"
#include "keys/vpn_key_new.h"
#include "keys/vpn_key_list_reader.h"

#include "base/allowed_domains.h"
#include "base/http_request.h"
#include "support/await_task.h"
#include "support/debug_capture.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("0f0e0d0c-1111-4222-8333-444455556666");

QString tlsLink(const QString &title) {
  return QStringLiteral("vless://") + kUser + QStringLiteral("@h.example:443?security=tls&type=tcp#") + title;
}
// A REALITY link without its public key: always dropped.
QString droppedLink() { return QStringLiteral("vless://") + kUser + QStringLiteral("@h.example:443?sni=s&sid=1&fp=x&type=tcp#bad"); }

QString base64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QStringList linksOf(const VpnKeyNew &key) {
  QStringList links;
  for (const VlessStaticNew &entry : key.vlessStatics) links.append(entry.staticLink);
  return links;
}

std::optional<VpnKeyNew> extract(const QString &text, VpnKeyNew::ExtractOptions options = {}) {
  auto result = awaitTask(VpnKeyNew::extractFrom(text, options));
  EXPECT_TRUE(result) << "extraction did not finish";
  return result ? *result : std::nullopt;
}

}  // namespace

TEST(VpnKeyNew, ExtractsPastedTextAndBase64Bodies) {
  const QString a = tlsLink(QStringLiteral("Finland 1")), b = tlsLink(QStringLiteral("Germany 2"));
  struct Case {
    const char *name;
    QString text;
    QStringList links;  // empty: no key
  };
  const Case cases[] = {
      {"one bare link", a, {a}},
      {"CR LF between links", a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n"), {a, b}},
      {"text around links", QStringLiteral("keys:\n  ") + a + QStringLiteral("\nthanks"), {a}},
      {"two links on one line are one", a + QLatin1Char(' ') + b, {a + QLatin1Char(' ') + b}},
      {"the same link twice gives two", a + QLatin1Char('\n') + a, {a, a}},
      {"a rejected link is skipped", droppedLink() + QLatin1Char('\n') + b, {b}},
      {"all rejected", droppedLink(), {}},
      {"scheme alone on its line", QStringLiteral("vless://\n") + a, {a}},
      {"padded Base64", base64(a + QLatin1Char('\n') + b), {a, b}},
      {"URL-safe Base64", base64(a + QStringLiteral("\n\xff\xfe")).replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_')), {a}},
      {"unpadded Base64", QString(base64(a + QStringLiteral("x"))).remove(QLatin1Char('=')), {}},
      {"Base64 with a line break at the end", base64(a) + QLatin1Char('\n'), {}},
      {"Base64 in lines", base64(a).insert(8, QStringLiteral("\r\n")), {}},
      {"Base64 of malformed UTF-8", QString::fromLatin1(QByteArray("\xc3\x28 vless://x@h").toBase64()), {}},
      {"Base64 of text without links", base64(QStringLiteral("hello there")), {}},
      {"capital HTTPS is not a link", QStringLiteral("HTTPS://127.0.0.1:1/sub"), {}},
      {"http is not a link", QStringLiteral("http://127.0.0.1:1/sub"), {}},
      {"too short", QStringLiteral("vless:/"), {}},
  };
  DebugCapture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = extract(c.text);
    if (c.links.isEmpty()) {
      EXPECT_FALSE(key);
      continue;
    }
    ASSERT_TRUE(key);
    EXPECT_EQ(linksOf(*key), c.links);
    EXPECT_TRUE(key->title.isEmpty());
    EXPECT_FALSE(key->subscriptionLink);
    EXPECT_EQ(key->id.size(), 36);
  }
  for (const QString &line : capture.lines()) EXPECT_FALSE(line.contains(kUser)) << line.toStdString();
  EXPECT_TRUE(capture.lines().contains(QStringLiteral("extractFrom error: RangeError: the text is shorter than 8 characters")));
}

TEST(VpnKeyNew, EachEntryOfABodyIsItsOwnLink) {
  // Entries of one body share equal texts; each must still hold exactly what its own link says.
  const QStringList links{
      QStringLiteral("vless://a@one.example:1?security=reality&sni=s1&pbk=K1&sid=01&fp=chrome&type=tcp#Finland 1 [x]"),
      QStringLiteral("vless://a@two.example:2?security=reality&sni=s2&pbk=K1&sid=02&fp=safari&type=tcp#Finland 1"),
      QStringLiteral("vless://b@one.example:3?security=tls&sni=s1&type=ws&path=/w&alpn=h2#Finland 2 [x]"),
      QStringLiteral("vless://b@Two.Example:4?security=tls&type=xhttp&mode=auto&path=/w&alpn=h2#Finland 1"),
  };
  const auto key = VpnKeyNew::extractFromText(links.join(QLatin1Char('\n')), std::nullopt);
  ASSERT_TRUE(key);
  ASSERT_EQ(key->vlessStatics.size(), links.size());
  for (int i = 0; i < links.size(); ++i) {
    Json alone = VlessStaticNew::fromStaticLink(links[i])->toJson();
    Json extracted = key->vlessStatics[i].toJson();
    alone.erase("tag");
    extracted.erase("tag");
    EXPECT_EQ(extracted, alone) << i;
  }
}

TEST(VpnKeyNew, SameBodyTwiceGivesDifferentKeysAndEntries) {
  const QString body = base64(tlsLink(QStringLiteral("a")));
  const auto first = extract(body), second = extract(body);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  EXPECT_NE(first->vlessStatics.first().tag, second->vlessStatics.first().tag);
  EXPECT_FALSE(*first == *second);
  VpnKeyNew renamed = *first;
  renamed.title = QStringLiteral("other");
  EXPECT_TRUE(renamed == *first);
}

TEST(VpnKeyNew, Base64OfTheLinksExtractsToTheSameLinks) {
  const QString l1 = tlsLink(QStringLiteral("Poland")), l2 = tlsLink(QStringLiteral("Latvia"));
  const auto key = extract(l1 + QLatin1Char('\n') + l2);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->collectVlessStaticsToBase64(), base64(l1 + QLatin1Char('\n') + l2));
  const auto again = extract(key->collectVlessStaticsToBase64());
  ASSERT_TRUE(again);
  EXPECT_EQ(linksOf(*again), (QStringList{l1, l2}));
}

TEST(VpnKeyNew, ALargeBase64BodyReadsAsItsDecodedText) {
  // Over a megabyte decoded, so that its UTF-8 is checked in several pieces; titles in Cyrillic put
  // multi-byte characters everywhere, also where a piece would end.
  QStringList links;
  for (qsizetype i = 0, size = 0; size < (qsizetype(5) << 18); ++i) {
    links.append(tlsLink(QStringLiteral("Финляндия %1 ").arg(i) + QString(i % 7, QChar(0x0436))));
    size += links.last().toUtf8().size() + 1;
  }
  const QString text = links.join(QLatin1Char('\n'));
  const QByteArray utf8 = text.toUtf8();
  ASSERT_GT(utf8.size(), 1 << 20);
  const auto key = extract(base64(text));
  ASSERT_TRUE(key);
  EXPECT_EQ(linksOf(*key), links);

  // Malformed UTF-8 anywhere, also far beyond the first piece, gives no key.
  for (const QByteArray &tail : {QByteArray("\n\xd0"), QByteArray("\n\xed\xa0\x80 vless://x@h"), QByteArray("\xc3\x28")}) {
    for (qsizetype at : {utf8.size() - 1, (qsizetype(1) << 20) - 1, qsizetype(1) << 20, qsizetype(3) << 19}) {
      SCOPED_TRACE(at);
      QByteArray broken = utf8;
      broken.insert(at, tail);
      EXPECT_FALSE(VpnKeyNew::extractFromText(QString::fromLatin1(broken.toBase64()), std::nullopt));
    }
  }
}

TEST(VpnKeyNew, StoredFormRoundTripsAndToleratesLostEntries) {
  auto key = extract(tlsLink(QStringLiteral("x")) + QLatin1Char('\n') + tlsLink(QStringLiteral("y")));
  ASSERT_TRUE(key);
  key->title = QStringLiteral("Home %1");  // a title that looks like a placeholder is shown as written
  key->subscriptionLink = QStringLiteral("https://sub.example/k");
  const Json stored = key->toJson();
  std::vector<std::string> members;
  for (const auto &[name, value] : stored.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "title", "subscriptionLink", "vlessStatics"}));
  // The text written entry by entry is the dump of the stored form, alone and in a list.
  std::string text;
  key->appendJsonText(text);
  EXPECT_EQ(text, stored.dump());
  const auto shared = std::make_shared<VpnKeyNew>(*key);
  auto pasted = std::make_shared<VpnKeyNew>(*key);
  pasted->subscriptionLink.reset();
  pasted->vlessStatics.clear();
  EXPECT_EQ(VpnKeyNew::jsonTextOf({shared, pasted}), Json::array({stored, pasted->toJson()}).dump());
  EXPECT_EQ(VpnKeyNew::jsonTextOf({}), "[]");

  DebugCapture capture;
  const auto back = VpnKeyNew::fromJson(Json::parse(stored.dump()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->toJson(), stored);
  EXPECT_EQ(capture.lines().first(), QStringLiteral("=== VpnKey \"Home %1\" loading (2 statics) ==="));
  EXPECT_EQ(capture.lines().last(), QStringLiteral("=== VpnKey \"Home %1\" loaded: 2 statics kept ==="));

  struct Case {
    const char *json;
    int entries;  // -1: rejected
  };
  const Case cases[] = {
      {R"({"id":"i","title":"t","subscriptionLink":null,"vlessStatics":[{"staticLink":"vless://u@h"}]})", 0},
      {R"({"id":"i","title":"t"})", 0},
      {R"({"title":"t","vlessStatics":[]})", -1},
      {R"({"id":"i","title":7,"vlessStatics":[]})", -1},
      {R"({"id":"i","title":"t","subscriptionLink":5})", -1},
      {R"({"id":"i","title":"t","vlessStatics":[1]})", -1},
      {R"({"id":"i","title":"t","vlessStatics":{}})", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    const auto loaded = VpnKeyNew::fromJson(Json::parse(c.json));
    EXPECT_EQ(loaded.has_value(), c.entries >= 0);
    if (loaded) {
      EXPECT_EQ(loaded->vlessStatics.size(), c.entries);
    }
  }
}

// A subscription's entries mostly have equal connection parameters: however they were made, they
// hold one copy of each set (a few sets in turn included), and a change to one entry's stays its own.
TEST(VpnKeyNew, EntriesShareEqualConnectionParametersAndChangeTheirOwn) {
  const auto reality = [](const QString &title, const QString &sni) {
    return QStringLiteral("vless://") + kUser + QStringLiteral("@h.example:443?security=reality&sni=") + sni +
           QStringLiteral("&fp=chrome&pbk=Q9z1sGkQvG0rj0l0nQ5zV6dZ2E7Yk3b9cWd8uXfHnA&sid=ab12&type=tcp#") + title;
  };
  QStringList links;
  for (int i = 0; i < 12; ++i) links.append(reality(QString::number(i), i % 3 ? QStringLiteral("a.example") : QStringLiteral("b.example")));
  const auto made = VpnKeyNew::extractFromText(links.join(QLatin1Char('\n')), std::nullopt);
  ASSERT_TRUE(made);
  const auto key = std::make_shared<VpnKeyNew>(*made);
  const QList<VpnKeyNew> stored = readVpnKeyList(VpnKeyNew::jsonTextOf({key}));
  ASSERT_EQ(stored.size(), 1);
  for (const VpnKeyNew *read : {made.operator->(), &stored.first()}) {
    SCOPED_TRACE(read == &stored.first() ? "read from the stored form" : "extracted");
    const QList<VlessStaticNew> &entries = read->vlessStatics;
    ASSERT_EQ(entries.size(), 12);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(entries.at(i).params->sni, i % 3 ? QStringLiteral("a.example") : QStringLiteral("b.example"));
      EXPECT_EQ(entries.at(i).params.shared(), entries.at(i % 3 ? 1 : 0).params.shared()) << i;
    }
    EXPECT_NE(entries.at(0).params.shared(), entries.at(1).params.shared());
  }

  VpnKeyNew changed = stored.first();
  changed.vlessStatics[1].params.edit().sni = QStringLiteral("c.example");
  EXPECT_EQ(changed.vlessStatics[1].params->sni, QStringLiteral("c.example"));
  EXPECT_EQ(changed.vlessStatics[2].params->sni, QStringLiteral("a.example"));
  EXPECT_EQ(stored.first().vlessStatics[1].params->sni, QStringLiteral("a.example"));
}

class SubscriptionTest : public ::testing::Test {
 protected:
  void TearDown() override { AllowedDomains::setDomains({}); }

  // Ten mirrors, alternating between two names of the loopback peer so their order shows.
  VpnKeyNew::ExtractOptions mirrors() const {
    VpnKeyNew::ExtractOptions options;
    for (int i = 0; i < 10; ++i) options.subscriptionMirrorHosts.append(i % 2 ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
    options.attemptLimit = 400ms;
    return options;
  }
  // The service's link: its own host never answers; only its port, path and query reach a mirror.
  QString serviceLink() const { return QStringLiteral("https://sub.kelmo.invalid:%1/sub/secret-token?x=1").arg(peer.port()); }
  QByteArray host(int i) const { return (i % 2 ? "127.0.0.1:" : "localhost:") + QByteArray::number(peer.port()); }

  // Answers the n-th request (from 0) with replies[n], the last one after that.
  void script(const QList<HttpsPeer::Reply> &replies) {
    auto counter = std::make_shared<std::atomic<int>>(0);
    peer.setHandler(QStringLiteral("/sub/secret-token"), [replies, counter](const HttpsPeer::Request &) {
      return replies.at(std::min<int>((*counter)++, int(replies.size()) - 1));
    });
  }

  HttpsPeer peer;
  const QString body = base64(tlsLink(QStringLiteral("Sweden 1")) + QLatin1Char('\n') + tlsLink(QStringLiteral("Norway 2")));
};

TEST_F(SubscriptionTest, ServiceLinksGoThroughTheMirrorsInOrder) {
  HttpsPeer::Reply late{200, base64(tlsLink(QStringLiteral("late"))).toUtf8()};
  late.delay = 3s;
  script({{404, "gone"}, late, {200, body.toUtf8()}});
  DebugCapture capture;

  const auto key = extract(serviceLink(), mirrors());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->subscriptionLink, serviceLink());
  ASSERT_EQ(key->vlessStatics.size(), 2);
  EXPECT_EQ(key->vlessStatics.at(0).title, QStringLiteral("Sweden 1"));
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests.at(i).host, host(i));
    EXPECT_EQ(requests.at(i).target, "/sub/secret-token?x=1");
    EXPECT_EQ(requests.at(i).method, "GET");
  }
  const QStringList errors = capture.lines().filter(QStringLiteral("extractFrom error: "));
  EXPECT_EQ(errors.size(), 2);
  for (const QString &line : capture.lines()) EXPECT_FALSE(line.contains(QStringLiteral("secret-token"))) << line.toStdString();
}

TEST_F(SubscriptionTest, A204EndsTheLoopAndAllFailuresGiveNothing) {
  script({{404}, {204}, {200, body.toUtf8()}});
  EXPECT_FALSE(extract(serviceLink(), mirrors()));
  EXPECT_EQ(peer.requests().size(), 2);

  peer.clearRequests();
  script({{503}});
  EXPECT_FALSE(extract(serviceLink(), mirrors()));
  EXPECT_EQ(peer.requests().size(), 10);
}

TEST_F(SubscriptionTest, OtherLinksAreFetchedFromTheirOwnHost) {
  AllowedDomains::setDomains({QStringLiteral("kelmo.example")});
  EXPECT_FALSE(VpnKeyNew::isKelmoKey(peer.url()));
  EXPECT_TRUE(VpnKeyNew::isKelmoKey(QStringLiteral("https://a.kelmo.example/x")));
  EXPECT_FALSE(VpnKeyNew::isKelmoKey(QStringLiteral("https://a.KELMO.example/x")));

  const QString own = peer.url(QStringLiteral("/sub/secret-token"));
  peer.setReply(QStringLiteral("/moved"), {302, {}, "text/plain", 0ms, {{"Location", "/sub/secret-token"}}});
  script({{200, body.toUtf8()}});
  const auto key = extract(peer.url(QStringLiteral("/moved")), mirrors());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->subscriptionLink, peer.url(QStringLiteral("/moved")));
  EXPECT_EQ(peer.count(QStringLiteral("/sub/secret-token")), 1);

  for (const HttpsPeer::Reply &reply : {HttpsPeer::Reply{500, body.toUtf8()}, HttpsPeer::Reply{203, body.toUtf8()},
                                        HttpsPeer::Reply{200, "no links here"}}) {
    script({reply});
    EXPECT_FALSE(extract(own, mirrors())) << reply.status;
  }
  // A service link (by domain) still goes to the mirrors.
  peer.clearRequests();
  script({{200, body.toUtf8()}});
  EXPECT_TRUE(extract(own + QStringLiteral("?via=kelmo.example"), mirrors()));
  EXPECT_EQ(peer.requests().first().host, host(0));
}

TEST_F(SubscriptionTest, AnAbortedExtractionEndsAtOnceAndTriesNoFurtherMirror) {
  // The first mirror sends its answer slowly enough that only the abort can end it.
  HttpsPeer::Reply slow{200, body.toUtf8()};
  slow.chunkSize = 4;
  slow.chunkDelay = 200ms;
  script({slow, {200, body.toUtf8()}});
  VpnKeyNew::ExtractOptions options = mirrors();
  options.attemptLimit = 60s;
  options.abort = std::make_shared<HttpAbort>();

  auto done = std::make_shared<bool>(false);
  auto result = std::make_shared<std::optional<VpnKeyNew>>();
  const auto run = [](QString text, VpnKeyNew::ExtractOptions o, std::shared_ptr<bool> d,
                      std::shared_ptr<std::optional<VpnKeyNew>> r) -> QCoro::Task<> {
    QCoro::Task<std::optional<VpnKeyNew>> extraction = VpnKeyNew::extractFrom(std::move(text), std::move(o));
    *r = co_await std::move(extraction);
    *d = true;
  };
  run(serviceLink(), options, done, result);
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("/sub/secret-token")) == 1; }, 5000));
  options.abort->abort();
  ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
  EXPECT_FALSE(*result);
  // The peer sees the connection go before its answer is through, and no other mirror is asked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return peer.brokenOff(QStringLiteral("/sub/secret-token")) == 1; }, 5000));
  EXPECT_EQ(peer.requests().size(), 1);

  // A handle aborted before the start sends nothing at all.
  EXPECT_FALSE(extract(serviceLink(), options));
  EXPECT_EQ(peer.requests().size(), 1);
}

TEST(VpnKey, LegacyRecordsNeedTitleAndAccess) {
  const auto key = VpnKey::fromJson(Json::parse(
      R"({"id":"7","title":"Old","access":"vless://u@h","initIsAuto":"true","initCurrentVlessStaticTitle":"x","base64":null})"));
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->isAuto);
  EXPECT_EQ(key->toJson().dump(),
            R"({"id":"7","title":"Old","access":"vless://u@h","initIsAuto":"true","initCurrentVlessStaticTitle":null,"sni":null,"base64":null,"lastLocationWin":null})");
  for (const char *json : {R"({"title":"t"})", R"({"access":"a"})", R"({"title":1,"access":"a"})", R"({"title":"t","access":"a","sni":2})", "[]"}) {
    EXPECT_FALSE(VpnKey::fromJson(Json::parse(json))) << json;
  }
}
