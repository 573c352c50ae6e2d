/*
 * Runs CoreProcess on sh one-liners and checks what it reports for each way a process can end.
 * watch spies on the fatalOutput, exited and ended signals and disarms the core when asked. It
 * then starts the core, waits up to ten seconds for ended, and returns the first argument of every
 * fatalOutput and exited emission as text. The cases cover exit codes, output tails, FATAL on
 * either stream, signals, a missing program and output far larger than a pipe buffer.
 */
#include "engine/core_process.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

// What a core's watcher reports, with shell one-liners standing in for the cores.
namespace {

struct Watched {
  QStringList fatal;
  QStringList exited;
};

Watched watch(const QString &script, bool disarm = false) {
  CoreProcess core(QStringLiteral("sh"), {QStringLiteral("-c"), script}, QString());
  QSignalSpy fatal(&core, &CoreProcess::fatalOutput);
  QSignalSpy exited(&core, &CoreProcess::exited);
  // ended is awaited rather than exited because exited stays silent after a FATAL report and on a
  // disarmed core, while ended arrives in every case here.
  QSignalSpy ended(&core, &CoreProcess::ended);
  if (disarm) core.disarm();
  QString error;
  EXPECT_EQ(awaitTask(core.start(&error)), std::optional<bool>(true)) << error.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
  Watched run;
  for (const QList<QVariant> &args : fatal) run.fatal << args.at(0).toString();
  for (const QList<QVariant> &args : exited) run.exited << args.at(0).toString();
  return run;
}

TEST(CoreProcess, ReportsFatalOutputAndUnwantedExits) {
  struct Case {
    const char *name;
    const char *script;
    QStringList fatal;
    QStringList exited;
  };
  const Case cases[] = {
      {"silent exit", "exit 3", {}, {QStringLiteral("exited with code 3")}},
      {"exit with output", "echo one; echo; echo three; exit 23", {}, {QStringLiteral("one\nthree")}},
      {"the error output counts too", "echo gone >&2; exit 1", {}, {QStringLiteral("gone")}},
      {"only the last five lines", "for i in 1 2 3 4 5 6 7; do echo line$i; done; exit 1", {},
       {QStringLiteral("line3\nline4\nline5\nline6\nline7")}},
      // The watcher reports the FATAL chunk once, without colour codes, and not the exit after it.
      {"FATAL on the error output", "printf '\\033[31mFATAL\\033[0m[0000] decode config\\n' >&2; exit 1",
       {QStringLiteral("FATAL[0000] decode config\n")},
       {}},
      {"FATAL on the standard output is not a failure marker", "echo FATAL; exit 0", {}, {QStringLiteral("FATAL")}},
      {"killed by a signal", "kill -9 $$", {}, {QStringLiteral("ended by a signal")}},
  };
  for (const Case &c : cases) {
    const Watched run = watch(QString::fromLatin1(c.script));
    EXPECT_EQ(run.fatal, c.fatal) << c.name;
    EXPECT_EQ(run.exited, c.exited) << c.name;
  }
}

TEST(CoreProcess, DisarmedWatcherStaysQuiet) {
  const Watched run = watch(QStringLiteral("echo FATAL >&2; exit 1"), true);
  EXPECT_TRUE(run.fatal.isEmpty());
  EXPECT_TRUE(run.exited.isEmpty());
}

TEST(CoreProcess, MissingProgramFailsToStartAtOnce) {
  CoreProcess core(QStringLiteral("/nonexistent/xray"), {}, QString());
  QString error;
  // A program that cannot be launched resolves the start task to false and fills in an error text,
  // well within five seconds.
  EXPECT_EQ(awaitTask(core.start(&error), std::chrono::seconds(5)), std::optional<bool>(false));
  EXPECT_FALSE(error.isEmpty());
}

TEST(CoreProcess, LoudOutputNeverStallsTheCore) {
  // Far more than a pipe holds: the core only finishes if its output is read.
  const Watched run = watch(QStringLiteral("head -c 5000000 /dev/zero | tr '\\\\0' 'x'; echo; echo done; exit 4"));
  ASSERT_EQ(run.exited.size(), 1);
  // Only the last lines are reported, so after five million characters the text still ends with
  // done.
  EXPECT_TRUE(run.exited.first().endsWith(QStringLiteral("done")));
}

}  // namespace
