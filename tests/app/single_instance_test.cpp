#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// One client per user, and only the user's own client can make a start give up.
namespace {

constexpr uid_t kNobody = 65534;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());  // made with mode 0700, as a session's runtime folder is
    saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  }
  void TearDown() override {
    if (saved.isNull())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", saved);
  }
  // Where the socket is, as the local socket classes resolve a name.
  static QString socketPath(const SingleInstance &instance) {
    const QString name = instance.serverName();
    return QDir::isAbsolutePath(name) ? name : QDir::temp().filePath(name);
  }

  QTemporaryDir runtime;
  QByteArray saved;
};

TEST_F(SingleInstanceTest, TheSocketLivesWhereOnlyThisUserCanPutOne) {
  SingleInstance first(QStringLiteral("user-a"));
  ASSERT_TRUE(first.tryLock());
  struct stat folder {};
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socketPath(first)).path()).constData(), &folder), 0);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  EXPECT_EQ(folder.st_mode & 07777, 0700u);

  // A second start of the same user hands over.
  QSignalSpy activation(&first, &SingleInstance::activationRequested);
  SingleInstance second(QStringLiteral("user-a"));
  EXPECT_FALSE(second.tryLock());
  EXPECT_TRUE(activation.wait(5000));
}

TEST_F(SingleInstanceTest, ASocketOfAnotherUserIsNeitherObeyedNorInTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the other user's process";
  SingleInstance instance(QStringLiteral("user-b"));
  const QByteArray path = QFile::encodeName(socketPath(instance));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

  // The other user's process: it takes the socket's place, listens as "nobody" and answers nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) ::_exit(1);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::listen(fd, 8) != 0) ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{other};
  ASSERT_TRUE(listening);

  // The client starts, and later starts of this user find it, not the other process.
  EXPECT_TRUE(instance.tryLock());
  QSignalSpy activation(&instance, &SingleInstance::activationRequested);
  SingleInstance second(QStringLiteral("user-b"));
  EXPECT_FALSE(second.tryLock());
  EXPECT_TRUE(activation.wait(5000));
}

}  // namespace
