// kelmovpn-cli reads links and keys exactly as the client does.
#include "keys/vless_static_new.h"
#include "keys/vpn_key_new.h"
#include "support/https_peer.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kLink = QStringLiteral("vless://") + kUser +
                      QStringLiteral("@Example.COM:443?security=reality&sni=www.example.com&pbk=PBK&sid=ab12&fp=chrome&"
                                     "type=xhttp&mode=auto&path=%2Fx#Finland 3 [оптимальный]");

struct CliRun {
  int code = -1;
  QByteArray out;
  QByteArray err;
};

class CliKeyCommands : public ::testing::Test {
 protected:
  CliRun cli(const QStringList &arguments, const QByteArray &input = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KELMO_BINARY_DIR "/kelmovpn-cli"), arguments);
    process.write(input);
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(30000)) return run;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
  }
  // Settings for the child: the service API and the mirrors on loopback.
  void useSettings(const QByteArray &json) {
    const QString settings = folder.filePath(QStringLiteral("settings.json"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    environment.insert(QStringLiteral("KELMO_SETTINGS"), settings);
  }

  // The stored form without the entry tags, which are new at every parse.
  static Json withoutTags(Json json) {
    if (json.contains("tag")) json.erase("tag");
    if (json.contains("id")) json.erase("id");
    if (json.contains("vlessStatics")) {
      for (Json &entry : json["vlessStatics"]) entry.erase("tag");
    }
    return json;
  }

  QTemporaryDir folder;
  QProcessEnvironment environment = [] {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("KELMO_SETTINGS"));
    e.remove(QStringLiteral("QT_LOGGING_RULES"));
    return e;
  }();
};

}  // namespace

TEST_F(CliKeyCommands, ParseLinkPrintsTheStoredFormOrTheReason) {
  const CliRun run = cli({QStringLiteral("parse-link"), kLink});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  ASSERT_TRUE(run.out.endsWith('\n'));
  EXPECT_EQ(run.out.count('\n'), 1);
  const Json printed = Json::parse(run.out.toStdString());
  EXPECT_EQ(withoutTags(printed), withoutTags(VlessStaticNew::fromStaticLink(kLink)->toJson()));
  EXPECT_EQ(printed.at("uuid"), kUser.toStdString());
  EXPECT_FALSE(run.err.contains(kUser.toUtf8()));

  struct Case {
    QString link;
    const char *reason;
  };
  const Case dropped[] = {
      {QString(kLink).replace(QStringLiteral("pbk=PBK"), QStringLiteral("pbk=null")),
       "parse-link: the link was dropped: fromStaticLink: reality key dropped — blank pbk (value=\"null\")"},
      {QString(kLink).replace(QStringLiteral("type=xhttp"), QStringLiteral("kind=xhttp")),
       "parse-link: the link was dropped: no \"type\" parameter"},
      {QStringLiteral("vless://") + kUser + QStringLiteral("@h:port?type=tcp"), "parse-link: the link was dropped: staticLink error: "},
  };
  for (const Case &c : dropped) {
    const CliRun bad = cli({QStringLiteral("parse-link"), c.link});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_TRUE(bad.err.contains(c.reason)) << bad.err.toStdString();
    EXPECT_FALSE(bad.err.contains(kUser.toUtf8())) << bad.err.toStdString();
  }
  EXPECT_EQ(cli({QStringLiteral("parse-link")}).code, 2);
}

TEST_F(CliKeyCommands, ExtractReadsTextFilesAndStandardInput) {
  const QString second = QString(kLink).replace(QStringLiteral("Finland"), QStringLiteral("Latvia"));
  const QString text = kLink + QLatin1Char('\n') + second;
  const Json expected = withoutTags(VpnKeyNew::extractFromText(text, std::nullopt)->toJson());

  const CliRun direct = cli({QStringLiteral("extract"), text});
  ASSERT_EQ(direct.code, 0) << direct.err.toStdString();
  EXPECT_EQ(withoutTags(Json::parse(direct.out.toStdString())), expected);

  const QString path = folder.filePath(QStringLiteral("body.txt"));
  QFile body(path);
  ASSERT_TRUE(body.open(QIODevice::WriteOnly));
  body.write(text.toUtf8().toBase64() + "\n");
  body.close();
  const CliRun fromFile = cli({QStringLiteral("extract"), QLatin1Char('@') + path});
  ASSERT_EQ(fromFile.code, 0) << fromFile.err.toStdString();
  EXPECT_EQ(withoutTags(Json::parse(fromFile.out.toStdString())), expected);

  const CliRun fromInput = cli({QStringLiteral("extract"), QStringLiteral("-")}, text.toUtf8() + "\r\n");
  ASSERT_EQ(fromInput.code, 0) << fromInput.err.toStdString();
  EXPECT_EQ(withoutTags(Json::parse(fromInput.out.toStdString())), expected);

  const CliRun nothing = cli({QStringLiteral("extract"), QStringLiteral("no key in here")});
  EXPECT_EQ(nothing.code, 1);
  EXPECT_TRUE(nothing.out.isEmpty());
  EXPECT_TRUE(nothing.err.contains("extract: no key could be made from the text"));
  for (const CliRun &run : {direct, fromFile, fromInput}) EXPECT_FALSE(run.err.contains(kUser.toUtf8()));
}

TEST_F(CliKeyCommands, ExtractFetchesTheDomainListAndRoutesSubscriptionsByIt) {
  // The child trusts only the system's authorities, like the client: the loopback HTTPS peer is
  // refused, so each download attempt shows as one failure line. The service API may be plain HTTP.
  HttpsPeer api(HttpsPeer::Scheme::http), subscriptions;
  api.setReply(QStringLiteral("/api/get_allowed_domain/"), {200, R"({"domains":["kelmo.example"]})"});
  subscriptions.setReply(QStringLiteral("/sub/token"), {200, kLink.toUtf8().toBase64()});
  const QByteArray base = api.url(QStringLiteral("/api/")).toUtf8();
  useSettings(R"({"apiBaseUrls":[")" + base + R"(",")" + base + R"(",")" + base +
              R"("],"subscriptionMirrorHosts":["localhost","localhost","localhost","localhost","localhost",
              "localhost","localhost","localhost","localhost","localhost"]})");
  const QString own = subscriptions.url(QStringLiteral("/sub/token"));
  struct Case {
    QString link;
    int attempts;  // 1: its own host; 10: the mirrors
  };
  for (const Case &c : {Case{own, 1}, Case{own + QStringLiteral("?from=kelmo.example"), 10}}) {
    SCOPED_TRACE(c.link.toStdString());
    const CliRun run = cli({QStringLiteral("extract"), c.link});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count("extractFrom error: request failed (SslHandshakeFailedError)"), c.attempts) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("/sub/token")) << run.err.toStdString();
  }
  EXPECT_EQ(api.count(QStringLiteral("/api/get_allowed_domain/")), 2);
  EXPECT_EQ(subscriptions.requests().size(), 0);
}
