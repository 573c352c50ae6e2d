#include "support/sshd_peer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kStartLimitMs = 10000;

bool run(const QString &program, const QStringList &arguments, QString *error, QByteArray *output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(kStartLimitMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    *error = program + QStringLiteral(" failed: ") + process.errorString() + QLatin1Char(' ') +
             QString::fromUtf8(process.readAllStandardError());
    return false;
  }
  if (output) *output = process.readAllStandardOutput();
  return true;
}

QByteArray readAll(const QString &path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

bool SshdPeer::makeKey(const QString &directory, const QString &name, QString *privateKey, QString *fingerprint,
                       QString *error) {
  const QString path = QDir(directory).filePath(name);
  QFile::remove(path);
  QFile::remove(path + QStringLiteral(".pub"));
  if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-C", "kelmo-test", "-f", path}, error))
    return false;
  if (privateKey) *privateKey = QString::fromUtf8(readAll(path)).trimmed();
  QByteArray listing;
  if (!run(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", path + QStringLiteral(".pub")}, error, &listing))
    return false;
  // "256 SHA256:… comment (ED25519)"
  if (fingerprint) *fingerprint = QString::fromUtf8(listing).section(QLatin1Char(' '), 1, 1);
  return true;
}

SshdPeer::SshdPeer() { _running = start(); }

SshdPeer::~SshdPeer() {
  if (_sshd && _sshd->state() != QProcess::NotRunning) {
    _sshd->terminate();
    if (!_sshd->waitForFinished(kStartLimitMs)) _sshd->kill();
    _sshd->waitForFinished(kStartLimitMs);
  }
}

QString SshdPeer::userName() const {
  const passwd *entry = getpwuid(geteuid());
  return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString SshdPeer::remoteDir() const { return _dir.filePath(QStringLiteral("files")) + QLatin1Char('/'); }

QString SshdPeer::putFile(const QString &name, const QByteArray &content) const {
  const QString path = remoteDir() + name;
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(content);
  return path;
}

bool SshdPeer::start() {
  if (!_dir.isValid()) {
    _error = QStringLiteral("no temporary folder");
    return false;
  }
  QDir(_dir.path()).mkpath(QStringLiteral("files"));
  // sshd started by root insists on its privilege separation folder, which a service start would
  // have made.
  if (geteuid() == 0) QDir().mkpath(QStringLiteral("/run/sshd"));

  if (!makeKey(_dir.path(), QStringLiteral("host_key"), nullptr, &_fingerprint, &_error)) return false;
  if (!makeKey(_dir.path(), QStringLiteral("client_key"), &_clientKey, nullptr, &_error)) return false;
  QFile::copy(_dir.filePath(QStringLiteral("client_key.pub")), _dir.filePath(QStringLiteral("authorized_keys")));

  _port = freePort();
  const QString config = QStringLiteral(
                             "Port %1\n"
                             "ListenAddress 127.0.0.1\n"
                             "HostKey %2/host_key\n"
                             "PidFile %2/sshd.pid\n"
                             "AuthorizedKeysFile %2/authorized_keys\n"
                             "AllowUsers %3\n"
                             "PubkeyAuthentication yes\n"
                             "PasswordAuthentication no\n"
                             "KbdInteractiveAuthentication no\n"
                             "UsePAM no\n"
                             "StrictModes no\n"
                             "Subsystem sftp internal-sftp\n")
                             .arg(_port)
                             .arg(_dir.path(), userName());
  QFile configFile(_dir.filePath(QStringLiteral("sshd_config")));
  configFile.open(QIODevice::WriteOnly);
  configFile.write(config.toUtf8());
  configFile.close();

  _sshd = std::make_unique<QProcess>();
  _sshd->setProcessChannelMode(QProcess::MergedChannels);
  // sshd refuses to start unless called by its absolute path.
  _sshd->start(QStringLiteral("/usr/sbin/sshd"), {"-D", "-e", "-f", configFile.fileName()});
  QByteArray output;
  const bool listening = QTest::qWaitFor(
      [&] {
        output += _sshd->readAll();
        return output.contains("Server listening") || _sshd->state() == QProcess::NotRunning;
      },
      kStartLimitMs);
  if (!listening || !output.contains("Server listening")) {
    _error =
        QStringLiteral("sshd did not start: ") + _sshd->errorString() + QLatin1Char(' ') + QString::fromUtf8(output);
    return false;
  }
  return true;
}
