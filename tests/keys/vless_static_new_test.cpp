#include "keys/vless_static_new.h"

#include "support/debug_capture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The user id put before '@' in every link; several tests assert it never shows up in a debug
// line.
const QString kUser = QStringLiteral("11111111-2222-3333-4444-555555555555");
// A complete REALITY query; its first 16 characters are "security=reality", so kReality.sliced(16)
// starts at "&sni=" and gives the query with no security member.
const QString kReality = QStringLiteral("security=reality&sni=www.apple.com&pbk=PBK&sid=ab12&fp=chrome&type=tcp");

QString link(const QString &rest) { return QStringLiteral("vless://") + kUser + QLatin1Char('@') + rest; }

// A link as diagnostic lines show it: non-empty REALITY key values replaced.
QString withRealityHidden(QString text) {
  // Group 1 keeps "?pbk=" or "&sid=" and the value up to the next & or # is replaced. For example
  // "?pbk=P&" becomes "?pbk=<hidden>&", and an empty value is left alone because the class needs
  // at least one character.
  static const QRegularExpression value(QStringLiteral("([?&](?:pbk|sid)=)[^&#]+"));
  return text.replace(value, QStringLiteral("\\1<hidden>"));
}

// Compares only the members named in `expected` with the entry's stored form.
void expectMembers(const VlessStaticNew &entry, const char *expected) {
  // Members not named in `expected` are not looked at, so each case pins only what it is about.
  const Json want = Json::parse(expected);
  const Json got = entry.toJson();
  for (const auto &[member, value] : want.items()) {
    EXPECT_EQ(got.at(member), value) << "member " << member;
  }
}

}  // namespace

TEST(VlessStaticNew, ParsesLinks) {
  struct Case {
    QString link;
    const char *members;
  };
  // Notable outcomes: the host is lowercased ("Example.COM" gives "example.com"). Query values are
  // percent-decoded ("%20100-200" gives " 100-200"), but the fragment is not. The title is the
  // location plus the first digit run, and bracketed pieces become tags. fragment needs exactly
  // three comma-separated parts, or it is null. muxConcurrency must be a whole number, so "8x"
  // gives null while "-1" is kept. A missing port gives 0.
  const Case cases[] = {
      {link(QStringLiteral("Example.COM:443?") + kReality + QStringLiteral("&flow=xtls-rprx-vision#Netherlands 2 [оптимальный]")),
       R"({"location":"Netherlands","title":"Netherlands 2","tags":["оптимальный"],"address":"example.com",
           "port":443,"uuid":"11111111-2222-3333-4444-555555555555","sni":"www.apple.com","security":"reality",
           "publicKey":"PBK","shortId":"ab12","fingerprint":"chrome","flow":"xtls-rprx-vision","type":"tcp",
           "xhttpParams":null,"wsParams":null,"alpn":null,"fragmentParams":null,"muxConcurrency":null})"},
      // "TLS" in capitals is tls; without fp it is chrome; without sni it takes host, then the address.
      {link(QStringLiteral("h.example:8443?security=TLS&host=cdn.example&type=tcp")),
       R"({"security":"tls","sni":"cdn.example","fingerprint":"chrome","publicKey":null,"shortId":null})"},
      {link(QStringLiteral("H.Example:8443?security=tls&sni=%20null%20&host=none&type=tcp")),
       R"({"security":"tls","sni":"h.example","address":"h.example"})"},
      // Every other security value, "none" included, counts as REALITY.
      {link(QStringLiteral("h:1?") + kReality.sliced(16) + QStringLiteral("&security=none")), R"({"security":"reality"})"},
      {link(QStringLiteral("h:1?") + kReality.sliced(16)), R"({"security":"reality"})"},
      // ws and xhttp parameters, with their defaults and percent-decoding.
      {link(QStringLiteral("h:1?security=tls&sni=s.example&type=ws")),
       R"({"wsParams":{"path":"/","host":"s.example"},"xhttpParams":null})"},
      {link(QStringLiteral("h:1?security=tls&sni=s&type=ws&path=%2Fws%3Fed%3D2048&host=c+d")),
       R"({"wsParams":{"path":"/ws?ed=2048","host":"c d"}})"},
      {link(QStringLiteral("h:1?security=tls&type=xhttp&mode=auto&path=")),
       R"({"xhttpParams":{"mode":"auto","path":""},"wsParams":null})"},
      // ALPN pieces, fragment triples, mux concurrency.
      {link(QStringLiteral("h:1?security=tls&type=tcp&alpn=h2,%20,http/1.1,")), R"({"alpn":["h2","http/1.1"]})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp&alpn=,")), R"({"alpn":null})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp&fragment=1-3,%20100-200,10-20&muxConcurrency=8")),
       R"({"fragmentParams":{"packets":"1-3","lenght":" 100-200","interval":"10-20"},"muxConcurrency":8})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp&fragment=1,2&muxConcurrency=8x")),
       R"({"fragmentParams":null,"muxConcurrency":null})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp&fragment=1,2,3,4&muxConcurrency=-1")),
       R"({"fragmentParams":null,"muxConcurrency":-1})"},
      // IPv6 without brackets, no port, a path before the query.
      {link(QStringLiteral("[2001:DB8::1]:8443?security=tls&type=tcp")), R"({"address":"2001:db8::1","port":8443,"sni":"2001:db8::1"})"},
      {link(QStringLiteral("host.example?security=tls&type=tcp")), R"({"port":0})"},
      {link(QStringLiteral("host.example:443/?security=tls&type=tcp")), R"({"port":443,"address":"host.example"})"},
      // The query: repeated names keep the last value, "+" is a blank, nameless and empty pieces go.
      {link(QStringLiteral("h:1?security=tls&sni=a&sni=b&&=x&flow&type=tcp&type=grpc")),
       R"({"sni":"b","flow":"","type":"grpc"})"},
      // The fragment is not decoded: an encoded blank hides a location, and its digits count.
      {link(QStringLiteral("h:1?security=tls&type=tcp#United%20Kingdom")),
       R"({"location":null,"title":"United%20Kingdom","tags":[]})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp#Netherlands%202")), R"({"location":"Netherlands","title":"Netherlands 202"})"},
      // Two locations: the later one in the table wins; the first digit run is taken.
      {link(QStringLiteral("h:1?security=tls&type=tcp#Russia via germany 7-12")), R"({"location":"Germany","title":"Germany 7"})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp#[ a ][][b]x[ ]")),
       R"({"location":null,"title":"[ a ][][b]x[ ]","tags":["a","b"]})"},
      {link(QStringLiteral("h:1?security=tls&type=tcp")), R"({"location":null,"title":"","tags":[]})"},
  };
  // Every parsed link is kept verbatim as staticLink and no ping is set by parsing.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    const auto entry = VlessStaticNew::fromStaticLink(c.link);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->staticLink, c.link);
    EXPECT_FALSE(entry->ping);
    expectMembers(*entry, c.members);
  }
}

TEST(VlessStaticNew, DropsUnusableLinksWithTheirLine) {
  struct Case {
    QString rest;
    QString line;  // the last debug line; empty: none after the first
  };
  const QString shown = QStringLiteral("vless://@h:1?");
  // Builds a REALITY query with no security member, which counts as REALITY. It leaves out the
  // `without` parameter and appends it again only when `extra` is non-empty. For example,
  // reality("sni", "%20") gives "pbk=P&sid=1&fp=chrome&type=tcp&sni=%20".
  const auto reality = [](const char *without, const char *extra) {
    QStringList params{QStringLiteral("sni=s"), QStringLiteral("pbk=P"), QStringLiteral("sid=1"), QStringLiteral("fp=chrome")};
    params.removeIf([&](const QString &p) { return p.startsWith(QLatin1String(without) + QLatin1Char('=')); });
    QString query = params.join(QLatin1Char('&')) + QStringLiteral("&type=tcp");
    if (*extra) query += QLatin1Char('&') + QLatin1String(without) + QLatin1Char('=') + QString::fromUtf8(extra);
    return query;
  };
  const QString dropped = QStringLiteral("fromStaticLink: reality key dropped — ");
  std::vector<Case> cases;
  // Each blank form (absent, an encoded space, none or null in any case) drops a link when it is
  // the sni or the fp.
  for (const char *blank : {"", "%20", "NoNe", "NULL"}) {
    const QString sni = reality("sni", blank);
    cases.push_back({sni, dropped + QStringLiteral("blank sni. link=") + shown + sni});
    const QString fp = reality("fp", blank);
    cases.push_back({fp, dropped + QStringLiteral("blank fp. link=") + shown + fp});
  }
  // An absent pbk is reported as value "null", while a given sid keeps its own spelling ("nUll")
  // in the reason line.
  const QString pbk = reality("pbk", "");
  cases.push_back({pbk, dropped + QStringLiteral("blank pbk (value=\"null\"). link=") + shown + pbk});
  const QString sid = reality("sid", "nUll");
  cases.push_back({sid, dropped + QStringLiteral("blank sid (value=\"nUll\"). link=") + shown + sid});
  // Without a type, or with xhttp missing its path or its mode, the link is dropped with no line
  // after the first.
  cases.push_back({QStringLiteral("security=tls"), QString()});
  cases.push_back({QStringLiteral("security=tls&type=xhttp&mode=auto"), QString()});
  cases.push_back({QStringLiteral("security=tls&type=xhttp&path=/x"), QString()});

  DebugCapture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rest.toStdString());
    // Cleared per case so that first() and last() refer to this link only.
    capture.clear();
    EXPECT_FALSE(VlessStaticNew::fromStaticLink(link(QStringLiteral("h:1?") + c.rest)));
    const QStringList lines = capture.lines();
    ASSERT_FALSE(lines.isEmpty());
    // The first line always echoes the link with the user id removed and pbk and sid values
    // hidden.
    EXPECT_EQ(lines.first(), QStringLiteral("staticLink: ") + withRealityHidden(shown + c.rest));
    if (c.line.isEmpty()) {
      EXPECT_EQ(lines.size(), 1);
    } else {
      // The reason line repeats the link, so it is compared after the same hiding: "pbk=P" in the
      // expected text becomes "pbk=<hidden>".
      EXPECT_EQ(lines.last(), withRealityHidden(c.line));
    }
    // No line may carry the user id or the REALITY values of kReality, whatever else it shows.
    for (const QString &line : lines) {
      EXPECT_FALSE(line.contains(kUser)) << line.toStdString();
      EXPECT_FALSE(line.contains(QLatin1String("pbk=PBK")) || line.contains(QLatin1String("sid=ab12"))) << line.toStdString();
    }
  }
}

TEST(VlessStaticNew, MalformedAddressesGiveOneErrorLine) {
  // A non-numeric port, a port above 65535, a bad IPv6 host, an empty host, a bad percent escape,
  // a query that decodes to invalid UTF-8 and a blank in the host: each fails with exactly two
  // lines.
  const QString rests[] = {
      QStringLiteral("h:44x?security=tls&type=tcp"),      QStringLiteral("h:70000?security=tls&type=tcp"),
      QStringLiteral("[zz::1]:1?security=tls&type=tcp"),  QStringLiteral(":1?security=tls&type=tcp"),
      QStringLiteral("h:1?security=tls&type=%zz"),        QStringLiteral("h:1?security=tls&type=%C3%28"),
      QStringLiteral("bad host:1?security=tls&type=tcp"),
  };
  DebugCapture capture;
  for (const QString &rest : rests) {
    SCOPED_TRACE(rest.toStdString());
    capture.clear();
    EXPECT_FALSE(VlessStaticNew::fromStaticLink(link(rest)));
    // Two lines: the echoed link, then the error line.
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.lines().last().startsWith(QStringLiteral("staticLink error: ")));
  }
  capture.clear();
  // Text with no scheme also ends in an error line; the number of lines is not pinned for it.
  EXPECT_FALSE(VlessStaticNew::fromStaticLink(QStringLiteral("no scheme at all")));
  EXPECT_TRUE(capture.lines().last().startsWith(QStringLiteral("staticLink error: ")));
}

// A link is printable text: a NUL or any other control character inside it (in the address, a
// parameter or the name) makes it no link, said in one line that does not carry the garbled text.
TEST(VlessStaticNew, AControlCharacterAnywhereMakesNoLink) {
  const struct {
    QString link;
    const char *code;
  } cases[] = {
      {link(QStringLiteral("h:1?security=tls&type=tcp#Germany")) + QChar(0) + QStringLiteral("1"), "0000"},
      {link(QStringLiteral("h")) + QChar(0) + QStringLiteral(":1?security=tls&type=tcp#Germany"), "0000"},
      {link(QStringLiteral("h:1?security=tls&type=tcp&sni=a\x1b[2Jb#Germany")), "001B"},
      {link(QStringLiteral("h:1?security=tls&type=tcp#Germany\t2")), "0009"},
      {link(QStringLiteral("h:1?security=tls&type=tcp#Germany\x7f")), "007F"},
      {link(QStringLiteral("h:1?security=tls&type=tcp#Germany")) + QChar(0x85), "0085"},
  };
  DebugCapture capture;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    capture.clear();
    EXPECT_FALSE(VlessStaticNew::fromStaticLink(c.link));
    // Exactly one line with the code in four upper-case hex digits; the usual echo of the link is
    // not printed, so the raw characters never reach the log.
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("staticLink error: FormatException: control character U+") +
                                           QLatin1String(c.code) + QStringLiteral(" in the link")});
  }
  // Printable text beyond ASCII is no control character: a no-break space, a flag, a line of Cyrillic.
  const auto entry = VlessStaticNew::fromStaticLink(link(QStringLiteral("h:1?security=tls&type=tcp#\u00a0🇩🇪 Германия")));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->title, QStringLiteral("\u00a0🇩🇪 Германия"));
}

// Two parses of one link must give different tags.
TEST(VlessStaticNew, EachParseMakesAFreshTag) {
  const QString l = link(QStringLiteral("h:1?security=tls&type=tcp&muxConcurrency=4"));
  DebugCapture capture;
  const auto a = VlessStaticNew::fromStaticLink(l);
  const auto b = VlessStaticNew::fromStaticLink(l);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->tag, b->tag);
  // The pattern requires a version-4 UUID: lowercase hex, '4' opening the third group and 8, 9, a
  // or b opening the fourth.
  const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  EXPECT_TRUE(uuid.match(a->tag).hasMatch()) << a->tag.toStdString();
  // muxConcurrency is reported in a "test params: <n>" debug line.
  EXPECT_TRUE(capture.lines().contains(QStringLiteral("test params: 4")));
}

// The stored form must list exactly these twenty members in this order; ping is set here but is
// not among them, so the entry read back has none.
TEST(VlessStaticNew, StoredFormHasTwentyMembersInOrderAndRoundTrips) {
  const QString links[] = {
      link(QStringLiteral("Example.COM:443?") + kReality + QStringLiteral("&alpn=h2&flow=x#Finland 3 [Gemini, Roblox]")),
      link(QStringLiteral("[::1]:1?security=tls&type=xhttp&mode=m&path=/p&fragment=a,b,c&muxConcurrency=2")),
      link(QStringLiteral("h:1?security=tls&type=ws#plain title")),
  };
  for (const QString &l : links) {
    SCOPED_TRACE(l.toStdString());
    auto entry = VlessStaticNew::fromStaticLink(l);
    ASSERT_TRUE(entry);
    entry->ping = 120;
    const Json stored = entry->toJson();
    std::vector<std::string> keys;
    for (const auto &[key, value] : stored.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"staticLink", "tag", "title", "location", "address", "port", "uuid", "sni",
                                              "security", "publicKey", "shortId", "fingerprint", "flow", "type",
                                              "xhttpParams", "wsParams", "alpn", "fragmentParams", "muxConcurrency",
                                              "tags"}));
    // Dumped and parsed again so the round trip goes through text, and reading back must reproduce
    // the stored form exactly.
    const auto back = VlessStaticNew::fromJson(Json::parse(stored.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), stored);
    EXPECT_FALSE(back->ping);
  }
}

TEST(VlessStaticNew, StoredFormReadsTheServerNameFromItsFallbacks) {
  struct Case {
    const char *members;   // overrides over a complete stored tls entry
    const char *sni;       // expected; nullptr: dropped
    const char *lastLine;  // expected end of the last debug line
  };
  // A null or empty stored sni is read from staticLink's query and percent-decoded ("from%2Equery"
  // gives "from.query"). If the link does not parse ("h:bad"), the value is taken from the raw
  // text undecoded. An empty "sni=" in the query is passed over for a later "sni=" in the
  // fragment. With no sni anywhere the address is used with a line, and if the address is empty
  // too the entry is dropped.
  const Case cases[] = {
      {R"({"sni":null,"staticLink":"vless://u@h:1?sni=from%2Equery&type=tcp#x"})", "from.query", nullptr},
      {R"({"sni":"","staticLink":"vless://u@h:bad?sni=from%2Etext&type=tcp"})", "from%2Etext", nullptr},
      {R"({"sni":"","staticLink":"vless://u@h:1?sni=&type=tcp&x=1#sni=frag"})", "frag", nullptr},
      {R"({"sni":null,"staticLink":"vless://u@h:1?type=tcp"})", "addr.example",
       "using address (addr.example) as fallback. json="},
      {R"({"sni":null,"staticLink":"vless://u@h:1?type=tcp","address":""})", nullptr,
       "VlessStaticNew.fromJson: sni and address both missing, skipping. json="},
  };
  const Json base = Json::parse(R"({"staticLink":"vless://u@h:1?type=tcp","tag":"t","title":"T","location":null,
      "address":"addr.example","port":1,"uuid":"u","sni":"s","security":"tls","publicKey":null,"shortId":null,
      "fingerprint":"chrome","flow":null,"type":"tcp","xhttpParams":null,"wsParams":null,"alpn":null,
      "fragmentParams":null,"muxConcurrency":null,"tags":[]})");
  DebugCapture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.members);
    capture.clear();
    Json map = base;
    // update() overwrites only the members named in the case and keeps the rest of the complete
    // base.
    map.update(Json::parse(c.members));
    const auto entry = VlessStaticNew::fromJson(map);
    if (c.sni) {
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->params->sni, QString::fromUtf8(c.sni));
    } else {
      EXPECT_FALSE(entry);
    }
    if (c.lastLine) {
      EXPECT_TRUE(capture.lines().last().contains(QString::fromUtf8(c.lastLine))) << capture.lines().last().toStdString();
    }
  }
}

TEST(VlessStaticNew, StoredFormRejectsWhatCannotBeUsed) {
  const Json reality = Json::parse(R"({"staticLink":"vless://user-id@h:1?type=tcp","tag":"t1","title":"T",
      "location":"Atlantis","address":"h","port":1,"uuid":"user-id","sni":"s","publicKey":"P","shortId":"1",
      "fingerprint":"chrome","type":"tcp"})");
  struct Case {
    const char *members;
    bool loads;
    const char *line;  // start of the last debug line when dropped
  };
  // Absent security loads as REALITY, and an empty or missing key then drops the entry. A wrongly
  // typed member gives a generic error line. An xhttpParams without path, or a fragment interval
  // that is a number, loads as none rather than failing the entry.
  const Case cases[] = {
      {"{}", true, nullptr},  // security absent is reality; optional members absent
      {R"({"publicKey":""})", false, R"(VlessStaticNew.fromJson: reality key dropped — blank publicKey (value=""). tag=t1 title=T)"},
      {R"({"shortId":null})", false, R"(VlessStaticNew.fromJson: reality key dropped — blank shortId (value="null"). tag=t1 title=T)"},
      {R"({"security":"tls","publicKey":null,"shortId":null})", true, nullptr},
      {R"({"port":"1"})", false, "VlessStaticNew.fromJson: error="},
      {R"({"tags":["a",1]})", false, "VlessStaticNew.fromJson: error="},
      {R"({"xhttpParams":"x"})", false, "VlessStaticNew.fromJson: error="},
      {R"({"xhttpParams":{"mode":"m"},"fragmentParams":{"packets":"1","lenght":"2","interval":3}})", true, nullptr},
  };
  DebugCapture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.members);
    capture.clear();
    Json map = reality;
    const Json overrides = Json::parse(c.members);
    for (const auto &[key, value] : overrides.items()) {
      // A null shortId is erased rather than stored, so the case tests an absent member, which the
      // line reports as value "null".
      if (value.is_null() && key == "shortId") {
        map.erase(key);
      } else {
        map[key] = value;
      }
    }
    const auto entry = VlessStaticNew::fromJson(map);
    EXPECT_EQ(entry.has_value(), c.loads);
    if (entry) {
      // Every loaded case here has the location "Atlantis", which is not in the table, and must
      // come back with no location.
      EXPECT_FALSE(entry->location);  // an unknown location loads as none
      EXPECT_FALSE(entry->params->xhttpParams);
      EXPECT_FALSE(entry->params->fragmentParams);
    }
    if (c.line) {
      EXPECT_TRUE(capture.lines().last().startsWith(QString::fromUtf8(c.line))) << capture.lines().last().toStdString();
    }
    // The user id appears in staticLink and uuid, and no diagnostic line may repeat it.
    for (const QString &line : capture.lines()) EXPECT_FALSE(line.contains(QStringLiteral("user-id"))) << line.toStdString();
  }
  // A JSON array instead of an object gives no entry.
  EXPECT_FALSE(VlessStaticNew::fromJson(Json::array()));
}

TEST(VlessStaticNew, BlankOptimalAndTagTests) {
  // Blank means empty, only whitespace, or none or null in any case once trimmed; std::nullopt is
  // blank too.
  for (const char *blank : {"", " \t", "none", " NULL ", "None"}) EXPECT_TRUE(VlessStaticNew::isBlankParam(QString::fromUtf8(blank))) << blank;
  EXPECT_TRUE(VlessStaticNew::isBlankParam(std::nullopt));
  for (const char *value : {"nonee", "0", "x"}) EXPECT_FALSE(VlessStaticNew::isBlankParam(QString::fromUtf8(value))) << value;

  VlessStaticNew entry;
  entry.title = QStringLiteral("Finland");
  entry.tags = {QStringLiteral(" Белые Списки "), QStringLiteral("Gemini, Roblox")};
  EXPECT_FALSE(entry.isOptimal());
  // hasTag compares trimmed text without regard to case and also matches one comma-separated
  // piece: "roblox" is found in "Gemini, Roblox", and a blank query never matches.
  EXPECT_TRUE(entry.hasTag(QStringLiteral("Белые списки")));
  EXPECT_TRUE(entry.hasTag(QStringLiteral(" gemini, roblox")));
  EXPECT_TRUE(entry.hasTag(QStringLiteral("roblox")));
  EXPECT_FALSE(entry.hasTag(QStringLiteral("  ")));
  // The optimal tag counts in any case, so adding it makes isOptimal() true.
  entry.tags.append(QStringLiteral("ОПТИМАЛЬНЫЙ"));
  EXPECT_TRUE(entry.isOptimal());
  // isOptimalLocation is true from the second argument's text alone with no tags, or from a tag
  // alone with empty text.
  EXPECT_TRUE(isOptimalLocation({}, QStringLiteral("Оптимальная локация")));
  EXPECT_TRUE(isOptimalLocation({QString(), QStringLiteral("оптимальный")}, QString()));
  EXPECT_FALSE(isOptimalLocation({QStringLiteral("быстрый")}, QStringLiteral("Finland")));
}

TEST(VlessStaticNew, DiagnosticLinksHideTheUserIdAndTheRealityKey) {
  struct Case {
    const char *link;
    const char *shown;
  };
  const Case cases[] = {
      {"vless://uid@h:1?pbk=KEY&sid=ab&fp=chrome#T", "vless://@h:1?pbk=<hidden>&sid=<hidden>&fp=chrome#T"},
      {"vless://uid@h:1?sid=&pbk=#T", "vless://@h:1?sid=&pbk=#T"},
      {"vless://uid@h:1?type=tcp#a vless://uid2@g:2?pbk=K2", "vless://@h:1?type=tcp#a vless://@g:2?pbk=<hidden>"},
      {"vless://h:1?xpbk=1", "vless://h:1?xpbk=1"},
      // The parameters are recognised as the parser reads them: names decoded, values whole.
      {"vless://uid@h:1?p%62k=KEY&%73id=ab&fp=chrome#T", "vless://@h:1?p%62k=<hidden>&%73id=<hidden>&fp=chrome#T"},
      {"vless://uid@h:1?%70%62%6B=KEY&%73%69%64=ab", "vless://@h:1?%70%62%6B=<hidden>&%73%69%64=<hidden>"},
      {"vless://uid@h:1?pbk=K1&pbk=K2&sid=a%2Fb?c=d#T", "vless://@h:1?pbk=<hidden>&pbk=<hidden>&sid=<hidden>#T"},
      {"vless://uid@h:1?sni=a?pbk=K", "vless://@h:1?sni=a?pbk=<hidden>"},
      {"vless://uid@h:1?type=tcp#a vless://uid2@g:2?p%62k=K2&x=1", "vless://@h:1?type=tcp#a vless://@g:2?p%62k=<hidden>&x=1"},
      {"vless://h:1?p+bk=1&pbk%20=2&pb=3&p%62=4", "vless://h:1?p+bk=1&pbk%20=2&pb=3&p%62=4"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VlessStaticNew::redactedLink(QString::fromLatin1(c.link)), QString::fromLatin1(c.shown)) << c.link;
}

TEST(VlessStaticNew, DebugOutputHoldsNeitherTheRealityKeyNorTheShortIdHoweverTheirNamesAreWritten) {
  const QString key = QStringLiteral("Zl3pVg6dHqA0rS1bXk9mT2wQ8yL4nC7eR5uJ1hF6aB0");
  const QString shortId = QStringLiteral("5ec1d0ff");
  // Both links write the parameter names percent-encoded. The first loads and is then read back
  // from its stored form; the second is dropped for fp=none. Together they must produce at least
  // four lines, none with the key, the short id or the user id.
  const QString rests[] = {
      QStringLiteral("h:1?security=reality&sni=s&p%62k=") + key + QStringLiteral("&%73id=") + shortId +
          QStringLiteral("&fp=chrome&type=tcp#Finland"),
      // Dropped for its blank fingerprint: the line that names the reason shows the link too.
      QStringLiteral("h:1?security=reality&sni=s&%70bk=") + key + QStringLiteral("&s%69d=") + shortId +
          QStringLiteral("&fp=none&type=tcp"),
  };
  DebugCapture capture;
  for (const QString &rest : rests) {
    const auto entry = VlessStaticNew::fromStaticLink(link(rest));
    if (entry) {
      // The encoded names still reach the right members, so hiding them in output cannot rely on
      // the plain spelling.
      EXPECT_EQ(entry->params->publicKey, key);
      EXPECT_EQ(entry->params->shortId, shortId);
      VlessStaticNew::fromJson(entry->toJson());  // the stored form's diagnostic line too
    }
  }
  ASSERT_GE(capture.lines().size(), 4);
  for (const QString &line : capture.lines()) {
    EXPECT_FALSE(line.contains(key)) << line.toStdString();
    EXPECT_FALSE(line.contains(shortId)) << line.toStdString();
    EXPECT_FALSE(line.contains(kUser)) << line.toStdString();
  }
}

TEST(VlessStaticNew, ManyQueryNamesKeepTheLastValueOfARepeatedName) {
  QString rest = QStringLiteral("h:1?security=tls&type=tcp");
  // Adds 100 filler names, then repeats type, sni and one filler, so the last value of each
  // repeated name must win even in a long query.
  for (int i = 0; i < 100; ++i) rest += QStringLiteral("&n%1=v").arg(i);
  rest += QStringLiteral("&type=ws&path=/late&n7=x&sni=last");
  DebugCapture capture;
  const auto entry = VlessStaticNew::fromStaticLink(link(rest));
  ASSERT_TRUE(entry);
  // type=ws arrives after type=tcp, so the entry is built as ws with the late path.
  EXPECT_EQ(entry->params->type, QStringLiteral("ws"));
  EXPECT_EQ(entry->params->sni, QStringLiteral("last"));
  ASSERT_TRUE(entry->params->wsParams);
  EXPECT_EQ(entry->params->wsParams->path, QStringLiteral("/late"));
}
