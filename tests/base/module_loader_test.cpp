#include "base/module_loader.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ModuleLoader, FindsTheProgramsModulesAndSaysWhyOneCannotBeHad) {
  const struct {
    const char *module;
    const char *symbol;
    bool found;
    const char *errorPart;
  } cases[] = {
#ifndef KELMO_WITHOUT_XRAY_CONTROL
      {"kelmo_xray_control", "kelmoXrayMessages", true, ""},
#endif
      {"kelmo_sftp", "kelmoRunSftpTransfer", true, ""},
      {"kelmo_qr_decoder", "kelmoDecodeQrCodes", true, ""},
      {"kelmo_sftp", "noSuchFunction", false, "noSuchFunction"},
      {"kelmo_no_such_module", "anything", false, "kelmo_no_such_module"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.symbol);
    const Result<void *, ModuleError> found = ModuleLoader::resolve(QString::fromLatin1(c.module), c.symbol);
    EXPECT_EQ(found.ok(), c.found);
    if (!c.found) {
      EXPECT_TRUE(found.error().text().startsWith(QStringLiteral("Cannot load the module ")));
      EXPECT_TRUE(found.error().text().contains(QLatin1String(c.errorPart))) << found.error().text().toStdString();
    }
  }
}

// The libraries a program or module of the build names as needed.
QString neededBy(const char *file) {
  QProcess readelf;
  readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(KELMO_BINARY_DIR "/") + QLatin1String(file)});
  readelf.waitForFinished(30000);
  return QString::fromUtf8(readelf.readAllStandardOutput());
}

// The program itself links neither protobuf, libssh nor the QR decoder: a start of the window must not
// load them.
TEST(ModuleLoader, TheProgramLinksNoLibraryOnlyAModuleNeeds) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "reads the program's ELF dynamic section";
#endif
  const QString needed = neededBy("kelmovpn");
  ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets"))) << needed.toStdString();
  for (const char *library : {"grpc", "protobuf", "absl", "libssh", "gssapi", "zbar", "v4l", "jpeg"})
    EXPECT_FALSE(needed.contains(QLatin1String(library))) << library;
}

// The control calls go over Qt's own HTTP/2: their module needs protobuf-lite for the messages and
// nothing of gRPC (dozens of libraries, threads of their own), nor the full protobuf.
TEST(ModuleLoader, TheControlModuleNeedsProtobufLiteAlone) {
  const QString needed = neededBy("libkelmo_xray_control.so");
  EXPECT_TRUE(needed.contains(QStringLiteral("libprotobuf-lite.so"))) << needed.toStdString();
  for (const char *library : {"grpc", "libprotobuf.so", "absl", "libssl", "libcrypto", "libcares", "libre2"})
    EXPECT_FALSE(needed.contains(QLatin1String(library))) << library;
}

}  // namespace
