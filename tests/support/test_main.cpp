#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef KELMO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv) {
  // Test discovery runs this program too, without the test's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's state and data folders (the system proxy's record, the cores folder, the stores) are
  // the test program's own: no test reads or writes the real home's.
  QTemporaryDir userFolders;
  for (const char *name : {"XDG_STATE_HOME", "XDG_DATA_HOME"})
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, (userFolders.path() + '/' + QLatin1String(name)).toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("kelmovpn-tests"));
  return RUN_ALL_TESTS();
}
