#include "base/settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(Settings, BuiltInValuesArePlaceholdersWithEmptySecrets) {
  const Settings s = Settings::builtIn();
  EXPECT_TRUE(s.adminApiBaseUrl.endsWith(QStringLiteral("/api")));
  ASSERT_EQ(s.apiBaseUrls.size(), 3);
  for (const QString &url : s.apiBaseUrls) EXPECT_TRUE(url.endsWith(QStringLiteral("/api/"))) << url.toStdString();
  EXPECT_EQ(s.subscriptionMirrorHosts.size(), 10);
  EXPECT_EQ(s.defaultLinks.size(), 10);
  for (const QString &host : s.subscriptionMirrorHosts) EXPECT_TRUE(host.endsWith(QStringLiteral(".invalid")));
  EXPECT_TRUE(s.adminAccessCode.isEmpty());
  EXPECT_TRUE(s.qrAccessCode.isEmpty());
  EXPECT_TRUE(s.listAccessCode.isEmpty());
  EXPECT_TRUE(s.sftpPrivateKey.isEmpty());
  EXPECT_EQ(s.sftpPort, 22);
  EXPECT_EQ(s.sftpRemoteDir, QStringLiteral("/files/"));
}

TEST(Settings, OverlayReplacesNamedMembersOnly) {
  QString error;
  auto s = Settings::overlay(Settings::builtIn(),
                             R"({"adminApiBaseUrl":"https://127.0.0.1:8443/api","sftpPort":2222,
                                 "defaultLinks":{"faq_link":"https://127.0.0.1/faq"},"unknown":1})",
                             &error);
  ASSERT_TRUE(s) << error.toStdString();
  EXPECT_EQ(s->adminApiBaseUrl, QStringLiteral("https://127.0.0.1:8443/api"));
  EXPECT_EQ(s->sftpPort, 2222);
  EXPECT_EQ(s->defaultLinks.value(QStringLiteral("faq_link")), QStringLiteral("https://127.0.0.1/faq"));
  EXPECT_EQ(s->defaultLinks.size(), 10);  // the other links keep their defaults
  EXPECT_EQ(s->apiBaseUrls, Settings::builtIn().apiBaseUrls);
}

TEST(Settings, MalformedOverlayIsRefusedWithoutShowingValues) {
  struct Case {
    const char *json;
    const char *error;
  };
  const Case cases[] = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {R"({"sftpPort":"22"})", "member \"sftpPort\" has the wrong type"},
      {R"({"qrAccessCode":12345})", "member \"qrAccessCode\" has the wrong type"},
      {R"({"apiBaseUrls":["a",1]})", "member \"apiBaseUrls\" has the wrong type"},
  };
  for (const Case &c : cases) {
    QString error;
    EXPECT_FALSE(Settings::overlay(Settings::builtIn(), c.json, &error)) << c.json;
    EXPECT_EQ(error.toStdString(), c.error) << c.json;
  }
}

TEST(Settings, LoadFallsBackToBuiltInOnBadFile) {
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.json"));
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"listAccessCode": 7})");
  file.close();
  for (const QString &path : {bad, dir.filePath(QStringLiteral("missing.json"))}) {
    qputenv("KELMO_SETTINGS", path.toUtf8());
    EXPECT_EQ(Settings::load().adminApiBaseUrl, Settings::builtIn().adminApiBaseUrl);
  }
  const QString good = dir.filePath(QStringLiteral("good.json"));
  QFile goodFile(good);
  ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
  goodFile.write(R"({"listAccessCode": "abc"})");
  goodFile.close();
  qputenv("KELMO_SETTINGS", good.toUtf8());
  EXPECT_EQ(Settings::load().listAccessCode, QStringLiteral("abc"));
  qunsetenv("KELMO_SETTINGS");
}
