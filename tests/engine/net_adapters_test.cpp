/*
 * Tests NetAdapters with real processes. Counting runs a command and reads its output with
 * readDecimalCount, and it yields zero plus one log line when the output is unreadable, the
 * program cannot start or the time limit passes. Removal runs a listing command, turns its output
 * into one command per adapter through removeEach, and runs each, ignoring exit codes. On Linux,
 * the system options are checked against sample `ip -j link show type tun` outputs. Tasks are
 * awaited with awaitTask and the log is inspected through LogCapture.
 */
#include "engine/net_adapters.h"

#include "support/await_task.h"
#include "support/fake_core_process.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Command = NetAdapters::Command;

// Sets only the counting fields, so any command's output goes through the real decimal reader; the
// limit defaults to the class's own.
NetAdapters::Options countingWith(Command count, std::chrono::milliseconds limit = NetAdapters::kCountTimeLimit) {
  NetAdapters::Options options;
  options.count = std::move(count);
  options.readCount = &NetAdapters::readDecimalCount;
  options.countTimeLimit = limit;
  return options;
}

struct CountCase {
  const char *name;
  Command command;
  int count;
  // logLine is matched as a prefix of the single expected line and logDetail as a substring of it.
  QString logLine;  // empty: nothing is logged
  QString logDetail = {};
};

// Names the case in test listings.
void PrintTo(const CountCase &c, std::ostream *out) { *out << c.name; }

class AdapterCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(AdapterCount, ReadsTheOutputOrLogsWhyNot) {
  const CountCase &c = GetParam();
  LogCapture log;
  const auto count = awaitTask(NetAdapters(countingWith(c.command)).getQuantityUnknowns());
  ASSERT_TRUE(count);
  // A failed count is still a value: every failing case expects 0, not an empty result.
  EXPECT_EQ(*count, c.count);
  const QStringList lines = log.messages();
  if (c.logLine.isEmpty()) {
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
  } else {
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(c.logLine)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(c.logDetail)) << lines[0].toStdString();
  }
}

// "2 adapters" shows that the whole trimmed output must be a number, not just its leading digits.
// A program that ran but failed puts its error output into a "process error" line, while one that
// cannot start gets the shorter "adapters error" prefix. The lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Outputs, AdapterCount,
    ::testing::Values(
        CountCase{"DigitAndLineBreak", {"printf", {"2\n"}}, 2, {}},
        CountCase{"WhiteSpaceAround", {"printf", {" 12 \r\n"}}, 12, {}},
        CountCase{"EmptyOutput", {"printf", {""}}, 0, "Received quantity unknown adapters process error: "},
        CountCase{"NotANumber", {"printf", {"2 adapters"}}, 0, "Received quantity unknown adapters process error: "},
        CountCase{"ErrorOutputGoesIntoTheLine",
                  {"ls", {"/nonexistent-kelmo-path"}},
                  0,
                  "Received quantity unknown adapters process error: ",
                  "cannot access '/nonexistent-kelmo-path'"},
        CountCase{"NoSuchProgram", {"kelmo-no-such-program", {}}, 0, "Received quantity unknown adapters error: "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AdapterCountLimit, SlowCountGivesZeroAndLeavesTheProgramRunning) {
  LogCapture log;
  // The fake core stands in for a slow counting program whose life can be watched through its port.
  QTemporaryDir folder;
  const quint16 port = FakeCoreProcess::freePort();
  // The config gives the fake core an api-in inbound on a free port, so whether that port answers
  // shows whether the program is still running.
  const QString config = folder.filePath(QStringLiteral("config.json"));
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral(R"({"inbounds":[{"tag":"api-in","listen":"127.0.0.1","port":%1}]})").arg(port).toUtf8());
  file.close();

  NetAdapters adapters(countingWith({FakeCoreProcess::programPath(), {"xray", "run", "-c", config}},
                                    std::chrono::milliseconds(100)));
  auto pending = adapters.getQuantityUnknowns();
  // The task is not ready right after the call, so counting does not block the caller.
  EXPECT_FALSE(pending.isReady());  // the caller's thread goes on while the count runs
  const auto count = awaitTask(std::move(pending));
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 0);
  EXPECT_EQ(log.messages(), QStringList{QStringLiteral("It takes too long to get the number of unknown adapters!")});

  // Not killed: it still serves, and ends when it decides to.
  EXPECT_TRUE(FakeCoreProcess::waitForPort(port));
  // The scenario file beside the config tells the xray role to exit with code 0; the test then
  // polls the port in 50 ms tries for up to 5 s until it stops answering.
  QFile scenario(folder.filePath(QStringLiteral("fake_core_scenario.json")));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write(R"({"xray":{"exit":{"code":0}}})");
  scenario.close();
  EXPECT_TRUE(QTest::qWaitFor([port] { return !FakeCoreProcess::waitForPort(port, 50); }, 5000));
  // The abandoned program's later exit adds no second log line.
  EXPECT_EQ(log.messages().size(), 1);
}

TEST(AdapterRemoval, RunsTheRemovalForEachListedAdapterInOrder) {
  LogCapture log;
  QTemporaryDir folder;
  NetAdapters::Options options;
  options.remove = {"printf", {"first\nsecond\n"}};
  // "first\nsecond\n" splits into "first", "second" and an empty last piece, which is skipped.
  // Each name becomes a touch in the temporary folder, so the two files prove both removals ran.
  options.removeEach = [&folder](const QByteArray &output) {
    QList<Command> commands;
    for (const QByteArray &name : output.split('\n')) {
      if (!name.isEmpty()) commands.append({"touch", {folder.filePath(QString::fromUtf8(name))}});
    }
    return commands;
  };
  ASSERT_TRUE(awaitTask(NetAdapters(options).deleteUnknowns()));
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("first"))));
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("second"))));
  EXPECT_TRUE(log.messages().isEmpty());
}

// ls on a missing path exits non-zero yet logs nothing, while a missing program logs exactly one
// line.
TEST(AdapterRemoval, ExitCodeIsIgnoredAndAProgramThatCannotStartIsLogged) {
  LogCapture log;
  NetAdapters::Options failing;
  failing.remove = {"ls", {"/nonexistent-kelmo-path"}};
  ASSERT_TRUE(awaitTask(NetAdapters(failing).deleteUnknowns()));
  EXPECT_TRUE(log.messages().isEmpty());

  NetAdapters::Options missing;
  missing.remove = {"kelmo-no-such-program", {}};
  ASSERT_TRUE(awaitTask(NetAdapters(missing).deleteUnknowns()));
  const QStringList lines = log.messages();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Delete unknown adapters error: "))) << lines[0].toStdString();
}

#ifdef Q_OS_LINUX
// What `ip -j link show type tun` prints, and what counts as left behind: our TUN link without a carrier.
struct LinkCase {
  const char *name;
  QByteArray output;
  // nullopt marks output that is not JSON; the removal list is then expected to be empty through
  // value_or(0).
  std::optional<int> count;
};

// Names the case in test listings.
void PrintTo(const LinkCase &c, std::ostream *out) { *out << c.name; }

class LinuxTunLinks : public ::testing::TestWithParam<LinkCase> {};

// readCount and removeEach must agree: one `ip link delete` of the case's link name for each link
// counted.
TEST_P(LinuxTunLinks, CountsOurLinksWithoutCarrier) {
  const LinkCase &c = GetParam();
  const NetAdapters::Options options = NetAdapters::systemOptions();
  EXPECT_EQ(options.count.program, QStringLiteral("ip"));
  EXPECT_EQ(options.readCount(c.output), c.count);
  const QList<Command> removals = options.removeEach(c.output);
  EXPECT_EQ(removals.size(), c.count.value_or(0));
  for (const Command &removal : removals) {
    EXPECT_EQ(removal.program, QStringLiteral("ip"));
    EXPECT_EQ(removal.arguments, (QStringList{"link", "delete", "KelmoVPN"}));
  }
}

// A link with the expected name counts whether it shows NO-CARRIER while UP or lacks UP entirely.
// It does not count with LOWER_UP, and a link with another name never counts. Text output from ip
// gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Outputs, LinuxTunLinks,
    ::testing::Values(
        LinkCase{"None", "[]\n", 0},
        LinkCase{"LeftBehind",
                 R"([{"ifindex":5,"ifname":"KelmoVPN","flags":["NO-CARRIER","POINTOPOINT","MULTICAST","NOARP","UP"],"operstate":"DOWN"}])",
                 1},
        LinkCase{"LeftBehindAndDown", R"([{"ifindex":5,"ifname":"KelmoVPN","flags":["POINTOPOINT","NOARP"]}])", 1},
        LinkCase{"HeldByARunningCore",
                 R"([{"ifindex":5,"ifname":"KelmoVPN","flags":["POINTOPOINT","NOARP","UP","LOWER_UP"],"operstate":"UNKNOWN"}])",
                 0},
        LinkCase{"SomeoneElsesTun", R"([{"ifindex":6,"ifname":"tun0","flags":["POINTOPOINT","NOARP"]}])", 0},
        LinkCase{"NotJson", "Object \"link\" is unknown\n", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

}  // namespace
