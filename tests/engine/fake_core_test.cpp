// The fake core must behave the way the real cores do towards the client, or every test built on
// it proves nothing.
#include "support/fake_core_process.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using nlohmann::json;

namespace {

// Gives every test a fresh temporary folder that serves both as the fake core's folder and as the
// home of config.json.
class FakeCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(_folder.isValid()); }

  // Writes config compactly to config.json, replacing any earlier one, and returns its path; a
  // failed open is recorded, but the test goes on.
  QString writeConfig(const json &config) {
    const QString path = _folder.filePath(QStringLiteral("config.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config.dump()));
    return path;
  }

  // Smallest Xray setup the tests need: a socks inbound on a fresh free port at listen, and a
  // dokodemo-door api inbound on apiPort. Tests poll apiPort to know the core is up.
  static json xrayConfig(quint16 apiPort, const std::string &listen = "127.0.0.1") {
    return {{"inbounds",
             {{{"listen", listen}, {"port", FakeCoreProcess::freePort()}, {"protocol", "socks"}, {"tag", "socks-in"},
               {"settings", {{"auth", "noauth"}, {"udp", true}}}},
              {{"tag", "api-in"}, {"listen", "127.0.0.1"}, {"port", apiPort}, {"protocol", "dokodemo-door"}}}},
            {"outbounds", {{{"protocol", "dns"}, {"tag", "dns-out"}}}}};
  }

  // Minimal sing-box setup whose clash API controller listens on clashPort, the port tests poll
  // before talking to the core.
  static json singBoxConfig(quint16 clashPort) {
    return {{"log", {{"disabled", false}, {"level", "warning"}, {"output", "sing-box.log"}}},
            {"experimental", {{"clash_api", {{"external_controller", "127.0.0.1:" + std::to_string(clashPort)}}}}}};
  }

  QTemporaryDir _folder;
};

TEST_F(FakeCoreTest, XrayRefusesAWrongValueTypeOnStandardOutputWithCode23) {
  json config = xrayConfig(FakeCoreProcess::freePort());
  // A string where udp needs a boolean is the wrong-value-type case. It gives exit 23, the reason
  // on standard output after the bracketed config path, no FATAL marker and an empty error stream.
  config["inbounds"][0]["settings"]["udp"] = "yes";
  FakeCoreProcess core(FakeCoreProcess::Role::xray, _folder.path());
  ASSERT_TRUE(core.start(writeConfig(config)));
  EXPECT_EQ(core.waitForExit(), 23);
  const QString path = _folder.filePath(QStringLiteral("config.json"));
  EXPECT_TRUE(core.standardOutput().startsWith(
      ("Failed to start: main: failed to load config files: [" + path + "] > ").toUtf8()));
  EXPECT_FALSE(core.standardOutput().contains("FATAL"));
  EXPECT_TRUE(core.standardError().isEmpty());
}

TEST_F(FakeCoreTest, XrayNeverListensBeyondLoopback) {
  FakeCoreProcess core(FakeCoreProcess::Role::xray, _folder.path());
  ASSERT_TRUE(core.start(writeConfig(xrayConfig(FakeCoreProcess::freePort(), "0.0.0.0"))));
  EXPECT_EQ(core.waitForExit(), 23);
  EXPECT_TRUE(core.standardOutput().contains("must listen on 127.0.0.1"));
}

TEST_F(FakeCoreTest, XrayEndsAtOnceWithCodeZeroOnTerm) {
  const quint16 apiPort = FakeCoreProcess::freePort();
  FakeCoreProcess core(FakeCoreProcess::Role::xray, _folder.path());
  ASSERT_TRUE(core.start(writeConfig(xrayConfig(apiPort))));
  // Waiting for the api port ensures TERM reaches a core that has loaded its configuration.
  ASSERT_TRUE(FakeCoreProcess::waitForPort(apiPort));
  core.process().terminate();
  // TERM must end the core within two seconds, with code 0 and a normal exit status rather than a
  // crash.
  EXPECT_EQ(core.waitForExit(2000), 0);
  EXPECT_EQ(core.process().exitStatus(), QProcess::NormalExit);
}

// What a core prints and how it ends, as the test rewrites the scenario of a running core.
struct ScriptCase {
  const char *name;
  FakeCoreProcess::Role role;
  // The value "stderr" selects the error stream; any other value is checked against standard
  // output.
  const char *stream;
  std::string text;
  int code;
};

// Names the case in test listings.
void PrintTo(const ScriptCase &c, std::ostream *out) { *out << c.name; }

class FakeCoreScript : public FakeCoreTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(FakeCoreScript, PrintsTheLineAndExitsWithTheCode) {
  const ScriptCase &c = GetParam();
  const quint16 port = FakeCoreProcess::freePort();
  const bool xray = c.role == FakeCoreProcess::Role::xray;
  FakeCoreProcess core(c.role, _folder.path());
  ASSERT_TRUE(core.start(writeConfig(xray ? xrayConfig(port) : singBoxConfig(port))));
  // The port answering shows the configuration loaded, so the exit code that follows comes from
  // the scenario and not from a refusal.
  ASSERT_TRUE(FakeCoreProcess::waitForPort(port));
  EXPECT_EQ(core.process().state(), QProcess::Running);

  // Both steps fire at once: the core prints the case's text on its stream, then exits with its
  // code.
  core.writeScenario({{"print", {{{"stream", c.stream}, {"text", c.text}, {"afterMs", 0}}}},
                      {"exit", {{"code", c.code}, {"afterMs", 0}}}});
  EXPECT_EQ(core.waitForExit(), c.code);
  const QByteArray printed = std::string(c.stream) == "stderr" ? core.standardError() : core.standardOutput();
  // The core ends the printed text with a newline, so finding text plus newline shows the whole
  // line arrived.
  EXPECT_TRUE(printed.contains(QByteArray::fromStdString(c.text + "\n"))) << printed.toStdString();
}

// The lines mirror failures of the real cores: a sing-box FATAL on stderr with and without colour
// escapes, Xray's start failure on stdout with code 23, and a panic on stderr with code 2.
INSTANTIATE_TEST_SUITE_P(
    Lines, FakeCoreScript,
    ::testing::Values(
        ScriptCase{"SingBoxFatalInColour", FakeCoreProcess::Role::singBox, "stderr",
                   "\x1b[31mFATAL\x1b[0m[0000] start service: initialize inbound[0]: configure tun interface", 1},
        ScriptCase{"SingBoxFatalPlain", FakeCoreProcess::Role::singBox, "stderr",
                   "FATAL[0000] start service: initialize inbound[0]: configure tun interface", 1},
        ScriptCase{"XrayFailedToStart", FakeCoreProcess::Role::xray, "stdout",
                   "Failed to start: main: failed to create server > app/router: failed to build balancer", 23},
        ScriptCase{"XrayPanic", FakeCoreProcess::Role::xray, "stderr", "panic: runtime error", 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FakeCoreTest, SingBoxRefusesUnknownKeysWithAFatalLine) {
  json config = singBoxConfig(FakeCoreProcess::freePort());
  // An unknown key inside an inbound is what sing-box refuses when it decodes the file.
  config["inbounds"] = {{{"type", "tun"}, {"tag", "tun-in"}, {"no_such_key", true}}};
  const QString path = writeConfig(config);
  for (const bool colour : {true, false}) {
    FakeCoreProcess core(FakeCoreProcess::Role::singBox, _folder.path());
    // The same file is checked twice, once with colour and once with --disable-color; the marker's
    // escapes appear only in the first run.
    ASSERT_TRUE(core.start(path, colour ? QStringList() : QStringList{QStringLiteral("--disable-color")}));
    EXPECT_EQ(core.waitForExit(), 1);
    const QByteArray expected = (colour ? QByteArray("\x1b[31mFATAL\x1b[0m[0000] ") : QByteArray("FATAL[0000] ")) +
                                "decode config at " + path.toUtf8() +
                                ": inbounds[0].no_such_key: json: unknown field \"no_such_key\"\n";
    EXPECT_EQ(core.standardError(), expected);
  }
}

TEST_F(FakeCoreTest, SingBoxClashApiClosesConnectionsWith204AndRecordsEachRequest) {
  const quint16 port = FakeCoreProcess::freePort();
  FakeCoreProcess core(FakeCoreProcess::Role::singBox, _folder.path());
  ASSERT_TRUE(core.start(writeConfig(singBoxConfig(port))));
  ASSERT_TRUE(FakeCoreProcess::waitForPort(port));

  QNetworkAccessManager network;
  // No proxy, so each DELETE goes straight to the loopback controller.
  network.setProxy(QNetworkProxy::NoProxy);
  // Both spellings of the path, with and without the trailing slash, must answer 204 No Content.
  for (const QString &path : {QStringLiteral("/connections/"), QStringLiteral("/connections")}) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.sendCustomRequest(request, "DELETE");
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
    reply->deleteLater();
  }

  // requests() lists what the core received in arrival order, each with its method, path and
  // headers.
  const json requests = core.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "DELETE");
  EXPECT_EQ(requests[0]["path"], "/connections/");
  EXPECT_EQ(requests[0]["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(requests[1]["path"], "/connections");
}

}  // namespace
