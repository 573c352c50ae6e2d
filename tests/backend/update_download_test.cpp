#include "backend/update_download.h"
#include "backend/update_verification.h"
#include "base/log.h"
#include "base/settings.h"
#include "support/await_task.h"
#include "support/debug_capture.h"
#include "support/https_peer.h"
#include "support/sshd_peer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <optional>

using namespace std::chrono_literals;

namespace {

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

QString sha256(const QByteArray &data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// `data` in the gzip format, as stored (uncompressed) deflate blocks: a compressed body whose length
// on the wire differs from the bytes it carries.
QByteArray gzipStored(const QByteArray &data) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= quint8(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  const auto le32 = [](quint32 v) {
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.append(char((v >> shift) & 0xFF));
    return bytes;
  };
  QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  qsizetype offset = 0;
  do {
    const quint16 length = quint16(std::min<qsizetype>(data.size() - offset, 0xFFFF));
    const bool last = offset + length >= data.size();
    out.append(char(last ? 1 : 0));
    out.append(char(length & 0xFF)).append(char(length >> 8));
    out.append(char(~length & 0xFF)).append(char((~length >> 8) & 0xFF));
    out.append(data.mid(offset, length));
    offset += length;
  } while (offset < data.size());
  return out + le32(crc) + le32(quint32(data.size()));
}

class UpdateDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    settings = Settings::builtIn();
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
  }

  // A stand-in installer: writes its arguments, one per line, to the marker file.
  QByteArray installer(int exitCode, const char *errorOutput = "") const {
    return QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nprintf '%2' >&2\nexit %3\n")
        .arg(markerPath(), QString::fromLatin1(errorOutput))
        .arg(exitCode)
        .toUtf8();
  }
  // One that crashes: it ends by a signal instead of exiting.
  QByteArray crashingInstaller(const char *signal) const {
    return QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nkill -%2 $$\n")
        .arg(markerPath(), QString::fromLatin1(signal))
        .toUtf8();
  }
  QString markerPath() const { return documents.filePath(QStringLiteral("installer-ran")); }
  bool installerRan() const { return QFile::exists(markerPath()); }
  QString logText() const { return QString::fromUtf8(readFile(documents.filePath(QStringLiteral("kelmovpn.log")))); }
  QString updatePath() const { return base.filePath(QStringLiteral("update.exe")); }
  QStringList logLines() const { return logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

  QTemporaryDir base;
  QTemporaryDir documents;
  Settings settings;
};

TEST(UpdateDownloadFacts, DownloadPercent) {
  struct Case {
    qint64 received, total;
    int percent;
  };
  const Case cases[] = {
      {0, 0, 0}, {500, 0, 0}, {500, -1, 0}, {7, 100, 7}, {199, 1000, 19}, {1000, 1000, 100}, {1500, 1000, 150},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UpdateDownload::downloadPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

TEST(UpdateDownloadFacts, InstallerRunsOnlyWithAProofOfOriginForItsSystem) {
  // The back-end's version record may carry no digest: Windows then relies on the installer's
  // signature alone; Linux, which has no signature check, needs the digest.
  const QString bad = QStringLiteral("bad");
  struct Case {
    const char *name;
    InstallerChecks checks;
    bool runs;
  };
  const Case cases[] = {
      {"windows, digest matches, signed", {true, {}, true, {}}, true},
      {"windows, no digest, signed", {false, {}, true, {}}, true},
      {"windows, no digest, unsigned", {false, {}, true, bad}, false},
      {"windows, digest matches, unsigned", {true, {}, true, bad}, false},
      {"windows, digest differs, signed", {true, bad, true, {}}, false},
      {"linux, digest matches", {true, {}, false, {}}, true},
      {"linux, no digest", {false, {}, false, {}}, false},
      {"linux, digest differs", {true, bad, false, {}}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(installerVerdict(c.checks).isEmpty(), c.runs) << c.name;
  EXPECT_EQ(installerVerdict({false, {}, false, {}}), QStringLiteral("no published SHA-256 digest"));
}

TEST(UpdateDownloadFacts, ReserveFileNameIsCutFromTheMarkerAndMustBePlain) {
  struct Case {
    const char *url;
    std::optional<QString> name;
  };
  const Case cases[] = {
      {"https://dl.example.invalid/builds/WINDOWS_KelmoVPN_1.4.24.exe", QStringLiteral("WINDOWS_KelmoVPN_1.4.24.exe")},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN-beta_2.exe", QStringLiteral("WINDOWS_KelmoVPN-beta_2.exe")},
      {"https://dl.example.invalid/setup.exe", std::nullopt},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN/../../etc/passwd", std::nullopt},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN..exe", std::nullopt},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN_1.exe?token=a/b", QStringLiteral("WINDOWS_KelmoVPN_1.exe")},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN_1.exe#part", QStringLiteral("WINDOWS_KelmoVPN_1.exe")},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN_1.exe?a#b?c", QStringLiteral("WINDOWS_KelmoVPN_1.exe")},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN_../x?y", std::nullopt},
      {"https://dl.example.invalid/WINDOWS_KelmoVPN_1.exe\\x", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(UpdateDownload::reserveFileName(QString::fromLatin1(c.url)), c.name) << c.url;
}

// The installer step: verification first, then the run and its outcome.
TEST_F(UpdateDownloadTest, InstallerRunsOnlyWhenVerifiedAndReportsItsOutcome) {
  enum class Digest { matching, other, none };
  struct Case {
    const char *name;
    std::optional<QByteArray> file;  // nullopt: the download wrote no file
    Digest digest;
    bool closedBefore;             // the dialog was closed before the installer step
    std::optional<QString> error;  // nullopt: the dialog stays open
    bool runs;
  };
  const QByteArray good = installer(0);
  const Case cases[] = {
      {"exit 0", good, Digest::matching, false, std::nullopt, true},
      {"exit 2", installer(2), Digest::matching, false, QStringLiteral("Error: run update failed. Exit code: 2"), true},
      {"crash", crashingInstaller("SEGV"), Digest::matching, false,
       QStringLiteral("Error: run update failed. Exit code: 11"), true},
      {"error output", installer(0, "broken"), Digest::matching, false, QStringLiteral("Error: run update failed"),
       true},
      {"digest mismatch", good, Digest::other, false, QStringLiteral("Error: update verification failed"), false},
      {"no digest", good, Digest::none, false, QStringLiteral("Error: update verification failed"), false},
      {"not a program", QByteArray("\x01\x02not a program"), Digest::matching, false,
       QStringLiteral("Run update unknown error: "), false},
      {"missing file", std::nullopt, Digest::matching, false, QStringLiteral("Update file not found"), false},
      {"dialog closed", good, Digest::matching, true, std::nullopt, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(markerPath());
    QFile::remove(updatePath());
    const QString digest = c.digest == Digest::matching ? sha256(c.file.value_or(QByteArray()))
                           : c.digest == Digest::other  ? sha256("something else")
                                                        : QString();
    UpdateDownload download(settings, base.path(),
                            {QStringLiteral("https://127.0.0.1:1/WINDOWS_KelmoVPN_9.exe"), digest});
    // What the download fetched, in its own file.
    if (c.file) writeFile(download.filePath(), *c.file);
    QSignalSpy closed(&download, &UpdateDownload::stopped);
    if (c.closedBefore) download.abandon();

    ASSERT_TRUE(awaitTask(download.runUpdate()));

    EXPECT_EQ(installerRan(), c.runs);
    if (c.runs) {
      EXPECT_EQ(readFile(markerPath()), "/s\n");
      // Verified, the file became the installer.
      EXPECT_EQ(readFile(updatePath()), *c.file);
      EXPECT_FALSE(QFile::exists(download.filePath()));
    }
    // Nothing unverified ever sits where the installer runs from.
    if (c.digest != Digest::matching) EXPECT_FALSE(QFile::exists(updatePath()));
    if (c.error) {
      ASSERT_EQ(closed.size(), 1);
      EXPECT_TRUE(closed.first().first().toString().startsWith(*c.error))
          << closed.first().first().toString().toStdString();
      EXPECT_FALSE(download.isWanted());
    } else {
      EXPECT_EQ(closed.size(), 0);
      EXPECT_EQ(download.isWanted(), !c.closedBefore);
    }
  }
}

// The HTTPS sources. The SFTP host is a bare listener: it must never be contacted in these tests.
class HttpsUpdateTest : public UpdateDownloadTest {
 protected:
  void SetUp() override {
    UpdateDownloadTest::SetUp();
    ASSERT_TRUE(sftpHost.listen(QHostAddress::LocalHost, 0));
    settings.reserveDownloadBaseUrl = peer.url(QStringLiteral("/reserve/"));
    settings.sftpHost = QStringLiteral("127.0.0.1");
    settings.sftpPort = sftpHost.serverPort();
  }
  bool sftpContacted() { return sftpHost.waitForNewConnection(0) || sftpHost.hasPendingConnections(); }

  static inline const QString kFile = QStringLiteral("WINDOWS_KelmoVPN_9.9.9.exe");
  static inline const QString kMainPath = QStringLiteral("/main/") + kFile;
  static inline const QString kReservePath = QStringLiteral("/reserve/") + kFile;
  HttpsPeer peer;
  QTcpServer sftpHost;
};

TEST_F(HttpsUpdateTest, MainLinkAnswers404SoTheReserveHostServesTheSameFile) {
  const QByteArray content = installer(0);
  peer.setReply(kReservePath, {200, content, "application/octet-stream"});
  UpdateDownload download(settings, base.path(), {peer.url(kMainPath), sha256(content)});
  QSignalSpy closed(&download, &UpdateDownload::stopped);
  QSignalSpy ended(&download, &UpdateDownload::ended);

  ASSERT_TRUE(awaitTask(download.downloadUpdate()));

  EXPECT_EQ(peer.count(kMainPath), 1);
  EXPECT_EQ(peer.count(kReservePath), 1);
  EXPECT_EQ(readFile(markerPath()), "/s\n");
  EXPECT_EQ(closed.size(), 0);
  EXPECT_EQ(ended.size(), 1);
  EXPECT_TRUE(download.isWanted());
  const QStringList lines = logLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.first().contains(QStringLiteral(" Message: Download update from main domain error: ")))
      << lines.first().toStdString();
  // Both hosts are 127.0.0.1 here: the reserve host's name never shows.
  EXPECT_FALSE(lines.first().contains(QStringLiteral("127.0.0.1")));
  EXPECT_TRUE(lines.first().contains(QStringLiteral("https://reserve:"))) << lines.first().toStdString();
  EXPECT_FALSE(sftpContacted());
}

TEST_F(HttpsUpdateTest, ProgressNeedsTheLength) {
  QByteArray content = installer(0);
  content.append(QByteArray(64 * 1024, '#'));
  enum class Body { plain, withoutLength, compressed };
  struct Case {
    const char *name;
    Body body;
  };
  const Case cases[] = {{"with content-length", Body::plain},
                        {"without content-length", Body::withoutLength},
                        {"compressed", Body::compressed}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(markerPath());
    HttpsPeer::Reply reply{200, c.body == Body::compressed ? gzipStored(content) : content, "application/octet-stream"};
    reply.chunkSize = 8 * 1024;
    reply.chunkDelay = 5ms;
    reply.withoutLength = c.body == Body::withoutLength;
    if (c.body == Body::compressed) reply.headers.append(HttpsPeer::Header("Content-Encoding", "gzip"));
    peer.setReply(kMainPath, reply);
    UpdateDownload download(settings, base.path(), {peer.url(kMainPath), sha256(content)});
    QList<int> percents;
    QObject::connect(&download, &UpdateDownload::receivedBytesChanged, [&] { percents << download.downloadPercent(); });

    ASSERT_TRUE(awaitTask(download.downloadUpdate()));

    EXPECT_EQ(readFile(updatePath()), content);
    EXPECT_TRUE(installerRan());
    EXPECT_EQ(download.receivedBytes(), content.size());
    ASSERT_GE(percents.size(), 2);
    if (c.body != Body::plain) {
      EXPECT_EQ(download.totalBytes(), 0);
      EXPECT_EQ(percents, QList<int>(percents.size(), 0));
    } else {
      EXPECT_EQ(download.totalBytes(), content.size());
      EXPECT_LT(percents.first(), 100);
      EXPECT_EQ(percents.last(), 100);
    }
  }
}

TEST_F(HttpsUpdateTest, CancelDuringTheMainDownloadContactsNoOtherSource) {
  HttpsPeer::Reply slow{200, installer(0) + QByteArray(256 * 1024, '#'), "application/octet-stream"};
  slow.chunkSize = 1024;
  slow.chunkDelay = 20ms;
  peer.setReply(kMainPath, slow);
  peer.setReply(kReservePath, {200, installer(0), "application/octet-stream"});
  UpdateDownload download(settings, base.path(), {peer.url(kMainPath), sha256(slow.body)});
  QSignalSpy closed(&download, &UpdateDownload::stopped);
  QSignalSpy ended(&download, &UpdateDownload::ended);
  QObject::connect(&download, &UpdateDownload::receivedBytesChanged, &download, [&] {
    if (!download.isCancelled()) download.candel();
  });

  ASSERT_TRUE(awaitTask(download.downloadUpdate()));

  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed.first().first().toString(), QString());
  EXPECT_EQ(ended.size(), 1);
  EXPECT_EQ(peer.count(kReservePath), 0);
  EXPECT_FALSE(sftpContacted());
  EXPECT_FALSE(installerRan());
}

TEST_F(HttpsUpdateTest, TwoDownloadsAtOnceEachVerifyAndRunTheirOwnFile) {
  // Two builds served slowly side by side, so their transfers overlap: each is verified against its
  // own digest, which a file written by both would fail.
  const QByteArray first = installer(0) + QByteArray(96 * 1024, 'a');
  const QByteArray second = installer(0) + QByteArray(64 * 1024, 'b');
  const QString otherPath = QStringLiteral("/other/WINDOWS_KelmoVPN_9.9.8.exe");
  for (const auto &[path, body] : {std::pair{kMainPath, first}, std::pair{otherPath, second}}) {
    HttpsPeer::Reply reply{200, body, "application/octet-stream"};
    reply.chunkSize = 4 * 1024;
    reply.chunkDelay = 5ms;
    peer.setReply(path, reply);
  }
  UpdateDownload one(settings, base.path(), {peer.url(kMainPath), sha256(first)});
  UpdateDownload two(settings, base.path(), {peer.url(otherPath), sha256(second)});
  EXPECT_NE(one.filePath(), two.filePath());
  QSignalSpy stoppedOne(&one, &UpdateDownload::stopped);
  QSignalSpy stoppedTwo(&two, &UpdateDownload::stopped);
  QSignalSpy endedOne(&one, &UpdateDownload::ended);
  QSignalSpy endedTwo(&two, &UpdateDownload::ended);

  one.downloadUpdate();
  two.downloadUpdate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return endedOne.size() == 1 && endedTwo.size() == 1; }, 20000));

  EXPECT_EQ(stoppedOne.size(), 0);
  EXPECT_EQ(stoppedTwo.size(), 0);
  EXPECT_TRUE(installerRan());
  // The installer in place is one of the two, whole; neither download left its own file behind.
  const QByteArray installed = readFile(updatePath());
  EXPECT_TRUE(installed == first || installed == second);
  EXPECT_FALSE(QFile::exists(one.filePath()));
  EXPECT_FALSE(QFile::exists(two.filePath()));
  EXPECT_FALSE(logText().contains(QStringLiteral("verification failed"))) << logText().toStdString();
}

TEST_F(HttpsUpdateTest, WithoutAFileNameNothingFollowsTheMainLink) {
  UpdateDownload download(settings, base.path(), {peer.url(QStringLiteral("/main/setup.exe")), sha256("x")});
  QSignalSpy closed(&download, &UpdateDownload::stopped);
  QSignalSpy ended(&download, &UpdateDownload::ended);

  ASSERT_TRUE(awaitTask(download.downloadUpdate()));

  EXPECT_EQ(ended.size(), 1);
  EXPECT_EQ(closed.size(), 0);
  EXPECT_TRUE(download.isWanted());
  EXPECT_EQ(peer.requests().size(), 1);
  EXPECT_FALSE(sftpContacted());
}

TEST_F(HttpsUpdateTest, ClosingTheDialogLetsTheTransferEndButInstallsNothing) {
  HttpsPeer::Reply reply{200, installer(0) + QByteArray(32 * 1024, '#'), "application/octet-stream"};
  reply.chunkSize = 4 * 1024;
  reply.chunkDelay = 5ms;
  peer.setReply(kMainPath, reply);
  UpdateDownload download(settings, base.path(), {peer.url(kMainPath), sha256(reply.body)});
  QSignalSpy closed(&download, &UpdateDownload::stopped);
  QObject::connect(&download, &UpdateDownload::receivedBytesChanged, &download, [&] { download.abandon(); });

  ASSERT_TRUE(awaitTask(download.downloadUpdate()));

  // The whole file came, and went with the download: nothing is left to run.
  EXPECT_EQ(download.receivedBytes(), reply.body.size());
  EXPECT_FALSE(QFile::exists(updatePath()));
  EXPECT_FALSE(QFile::exists(download.filePath()));
  EXPECT_FALSE(installerRan());
  EXPECT_EQ(closed.size(), 0);
}

TEST_F(HttpsUpdateTest, AnInstallerThatFailsVerificationNeverRuns) {
  const QByteArray content = installer(0);
  peer.setReply(kMainPath, {200, content, "application/octet-stream"});
  UpdateDownload download(settings, base.path(), {peer.url(kMainPath), sha256("the published build")});
  QSignalSpy closed(&download, &UpdateDownload::stopped);

  ASSERT_TRUE(awaitTask(download.downloadUpdate()));

  EXPECT_FALSE(installerRan());
  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed.first().first().toString(), QStringLiteral("Error: update verification failed"));
  EXPECT_EQ(peer.count(kReservePath), 0);
}

class SftpUpdateTest : public UpdateDownloadTest {
 protected:
  void SetUp() override {
    UpdateDownloadTest::SetUp();
    ASSERT_TRUE(sshd.isRunning()) << sshd.error().toStdString();
    settings.sftpHost = QStringLiteral("127.0.0.1");
    settings.sftpPort = sshd.port();
    settings.sftpUserName = sshd.userName();
    settings.sftpPrivateKey = sshd.clientPrivateKey();
    settings.sftpHostKeyFingerprint = sshd.hostKeyFingerprint();
    settings.sftpRemoteDir = sshd.remoteDir();
  }

  static inline const QString kFile = QStringLiteral("WINDOWS_KelmoVPN_9.9.9.exe");
  SshdPeer sshd;
};

TEST_F(SftpUpdateTest, DownloadsWithProgressAndLeavesTheDialogOpen) {
  // Several reads' worth, so progress is reported more than once.
  QByteArray content = installer(0);
  content.append('\n');
  content.append(QByteArray(300 * 1024, '#'));
  sshd.putFile(kFile, content);
  UpdateDownload download(settings, base.path(), {QStringLiteral("https://127.0.0.1:1/") + kFile, sha256(content)});
  QSignalSpy progress(&download, &UpdateDownload::receivedBytesChanged);
  QSignalSpy closed(&download, &UpdateDownload::stopped);
  QList<int> percents;
  QObject::connect(&download, &UpdateDownload::receivedBytesChanged, [&] { percents << download.downloadPercent(); });

  const std::optional<bool> ok = awaitTask(download.downloadUpdateSFTP(kFile));

  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(*ok);
  EXPECT_EQ(readFile(download.filePath()), content);
  EXPECT_EQ(download.totalBytes(), content.size());
  EXPECT_EQ(download.receivedBytes(), content.size());
  EXPECT_GE(progress.size(), 2);
  ASSERT_FALSE(percents.isEmpty());
  EXPECT_LT(percents.first(), 100);
  EXPECT_EQ(percents.last(), 100);
  EXPECT_EQ(closed.size(), 0);
  EXPECT_TRUE(download.isWanted());
}

TEST_F(SftpUpdateTest, TheThreeSourcesAreTriedInOrder) {
  HttpsPeer peer;
  peer.setReply(QStringLiteral("/reserve/") + kFile, {500, "broken"});
  settings.reserveDownloadBaseUrl = peer.url(QStringLiteral("/reserve/"));
  const QByteArray content = installer(0);
  sshd.putFile(kFile, content);
  UpdateDownload download(settings, base.path(), {peer.url(QStringLiteral("/main/")) + kFile, sha256(content)});
  QSignalSpy closed(&download, &UpdateDownload::stopped);

  ASSERT_TRUE(awaitTask(download.downloadUpdate()));

  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].path, "/main/" + kFile.toUtf8());
  EXPECT_EQ(requests[1].path, "/reserve/" + kFile.toUtf8());
  EXPECT_EQ(readFile(markerPath()), "/s\n");
  EXPECT_EQ(closed.size(), 0);
  const QStringList lines = logLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Download update from main domain error: ")));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("Download update from reserve domain error: ")));
}

TEST_F(SftpUpdateTest, FailuresEndInTheirErrorTextAndDownloadNothing) {
  QString otherKey, otherFingerprint, error;
  ASSERT_TRUE(SshdPeer::makeKey(documents.path(), QStringLiteral("other"), &otherKey, &otherFingerprint, &error))
      << error.toStdString();
  sshd.putFile(kFile, installer(0));
  struct Case {
    const char *name;
    QString fingerprint;
    QString privateKey;
    QString file;
    QString error;
  };
  const Case cases[] = {
      {"wrong pinned fingerprint", otherFingerprint, sshd.clientPrivateKey(), kFile,
       QStringLiteral("Download update file error: the server's host key does not match the pinned fingerprint")},
      {"no pinned fingerprint", QString(), sshd.clientPrivateKey(), kFile,
       QStringLiteral("Download update file error: no host key fingerprint is configured")},
      {"missing remote file", sshd.hostKeyFingerprint(), sshd.clientPrivateKey(),
       QStringLiteral("WINDOWS_KelmoVPN_0.exe"), QStringLiteral("Download update file error: no such file")},
      {"unknown client key", sshd.hostKeyFingerprint(), otherKey, kFile,
       QStringLiteral("Download update file error: authentication failed")},
      {"unreadable client key", sshd.hostKeyFingerprint(), QStringLiteral("not a key"), kFile,
       QStringLiteral("Download update file error: the private key could not be read")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DebugCapture debug;
    QFile::remove(updatePath());
    settings.sftpHostKeyFingerprint = c.fingerprint;
    settings.sftpPrivateKey = c.privateKey;
    UpdateDownload download(settings, base.path(),
                            {QStringLiteral("https://127.0.0.1:1/") + kFile, sha256(installer(0))});
    QSignalSpy closed(&download, &UpdateDownload::stopped);

    const std::optional<bool> ok = awaitTask(download.downloadUpdateSFTP(c.file));

    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(*ok);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed.first().first().toString().startsWith(c.error))
        << closed.first().first().toString().toStdString();
    EXPECT_TRUE(readFile(updatePath()).isEmpty());
    EXPECT_TRUE(debug.contains(QStringLiteral("SFTP ERROR: "))) << debug.lines().join('\n').toStdString();
    // The key never shows in what the program writes.
    const QString keyLine = sshd.clientPrivateKey().section(QLatin1Char('\n'), 1, 1);
    EXPECT_FALSE(debug.lines().join('\n').contains(keyLine));
    EXPECT_FALSE(logText().contains(keyLine));
  }
}

TEST_F(SftpUpdateTest, CancelStopsTheTransferWithoutAnErrorAndInstallsNothing) {
  QByteArray content = installer(0);
  content.append(QByteArray(8 * 1024 * 1024, '#'));
  sshd.putFile(kFile, content);
  UpdateDownload download(settings, base.path(), {QStringLiteral("https://127.0.0.1:1/") + kFile, sha256(content)});
  QSignalSpy closed(&download, &UpdateDownload::stopped);
  QObject::connect(&download, &UpdateDownload::receivedBytesChanged, &download, [&] {
    if (!download.isCancelled()) download.candel();
  });

  const std::optional<bool> ok = awaitTask(download.downloadUpdateSFTP(kFile));

  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE(*ok);
  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed.first().first().toString(), QString());
  EXPECT_LT(download.receivedBytes(), content.size());
  EXPECT_FALSE(installerRan());
}

}  // namespace
