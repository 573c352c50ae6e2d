#include "app/locale_custom.h"
#include "backend/update_download.h"
#include "base/log.h"
#include "base/settings.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/form_header.h"
#include "ui/dialogs/new_version_dialog.h"
#include "ui/dialogs/update_progress_bar.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/palette.h"
#include "ui/kit/fonts.h"
#include "ui/shell/main_window.h"
#include "ui/shell/screen_host.h"

#include "support/await_task.h"
#include "support/https_peer.h"
#include "support/save_png.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256(const QByteArray &data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<> markWhenDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

// What the dialog showed at one moment: its text and the segments painted in the bar.
struct Shown {
  QString text;
  int segments;
  bool operator==(const Shown &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Shown &shown) {
  return out << shown.text.toStdString() << " / " << shown.segments;
}

// Counts the filled segments the way a person would: by their colour on screen.
int paintedSegments(UpdateProgressBar &bar) {
  const QImage image = bar.grab().toImage();
  int filled = 0;
  for (int i = 0; i < UpdateProgressBar::kSegmentCount; ++i) {
    const QPoint centre = bar.segmentRect(i).center().toPoint() * image.devicePixelRatio();
    if (image.pixelColor(centre) == Palette::spinner) ++filled;
  }
  return filled;
}

class NewVersionDialogTest : public ::testing::Test {
 protected:
  // The pictures saved show the program's own faces.
  static void SetUpTestSuite() { ASSERT_TRUE(Fonts::registerFonts()); }
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && documents.isValid());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    // The SFTP host is a bare listener that must never be contacted here.
    ASSERT_TRUE(sftpHost.listen(QHostAddress::LocalHost, 0));
    settings.reserveDownloadBaseUrl = peer.url(u"/reserve/"_s);
    settings.sftpHost = u"127.0.0.1"_s;
    settings.sftpPort = sftpHost.serverPort();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
  }

  void use(bool english) { texts.changeLocale(texts.locales().at(english ? 1 : 0)); }

  // A stand-in installer: writes its arguments to the marker file and exits with `exitCode`.
  QByteArray installer(int exitCode) const {
    return u"#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n"_s.arg(markerPath()).arg(exitCode).toUtf8();
  }
  QString markerPath() const { return documents.filePath(u"installer-ran"_s); }
  // The shell creates the marker before printf fills it: it has run once the line is complete.
  bool installerRan() const { return readFile(markerPath()).endsWith('\n'); }
  QString updatePath() const { return base.filePath(u"update.exe"_s); }

  // Opens the dialog for the main link; `body` is what the link serves (its digest is published).
  NewVersionDialog *open(const QByteArray &body, HttpsPeer::Reply reply) {
    reply.body = body;
    reply.contentType = "application/octet-stream";  // as installers are served (and never compressed)
    peer.setReply(kMainPath, reply);
    done = std::make_shared<bool>(false);
    OverlayLayer *layer = screens.open(
        std::make_unique<NewVersionDialog>(screens, texts, settings, base.path(), UpdateLink{peer.url(kMainPath), sha256(body)}),
        FormDialog::options());
    markWhenDone(ScreenHost::untilClosed(OverlayHost::resultAs<int>(layer)), done);
    auto *dialog = top() ? qobject_cast<NewVersionDialog *>(top()->panel()) : nullptr;
    if (dialog) {
      // Every change the user could see, as the user would see it.
      QObject::connect(dialog->download(), &UpdateDownload::receivedBytesChanged, dialog, [this, dialog] {
        seen.append({dialog->progressLabel()->text(), paintedSegments(*dialog->progressBar())});
      });
    }
    return dialog;
  }
  OverlayLayer *top() const { return host.topLayer(); }
  Shown now(NewVersionDialog &dialog) const {
    return {dialog.progressLabel()->text(), paintedSegments(*dialog.progressBar())};
  }
  QString loading(int percent) const { return texts.text(u"loading"_s) + u" %1%..."_s.arg(percent); }

  static inline const QString kMainPath = u"/main/WINDOWS_KelmoVPN_9.9.9.exe"_s;
  static inline const QString kReservePath = u"/reserve/WINDOWS_KelmoVPN_9.9.9.exe"_s;

  QTemporaryDir base, documents;
  Settings settings = Settings::builtIn();
  HttpsPeer peer;
  QTcpServer sftpHost;
  LocaleCustom texts;
  MainWindow window;
  OverlayHost &host = window.overlays();
  ScreenHost screens{window};
  std::shared_ptr<bool> done;
  QList<Shown> seen;
};

TEST(UpdateProgressBarFacts, SegmentsFollowFivePercentSteps) {
  const struct {
    int percent, segments;
  } cases[] = {{0, 0}, {1, 1}, {5, 1}, {6, 2}, {7, 2}, {50, 10}, {95, 19}, {96, 20}, {100, 20}, {150, 20}};
  for (const auto &c : cases) EXPECT_EQ(UpdateProgressBar::filledSegments(c.percent), c.segments) << c.percent;
}

TEST_F(NewVersionDialogTest, ShowsTheTitleCloseMarkAndStartsOnlyOnScreen) {
  for (const bool english : {false, true}) {
    use(english);
    peer.clearRequests();
    NewVersionDialog *dialog = open(installer(0), {.chunkSize = 7, .chunkDelay = 60s});
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->hasStarted());
    EXPECT_EQ(peer.count(kMainPath), 0);
    EXPECT_EQ(dialog->title(), u"update.exe"_s);
    EXPECT_EQ(dialog->progressLabel()->text(), loading(0));
    EXPECT_EQ(dialog->cancelButton()->caption(), texts.text(u"cancel"_s));
    // Assistive technology: the dialog by its title, the close mark and the cancel button by name.
    EXPECT_EQ(ui_test::accessibleNames(top(), QAccessible::Dialog), QStringList{u"update.exe"_s});
    EXPECT_EQ(ui_test::accessibleNames(top(), QAccessible::Button),
              (QStringList{texts.text(u"close"_s), texts.text(u"cancel"_s)}));
    EXPECT_EQ(ui_test::findAccessible(top(), QAccessible::ProgressBar).size(), 1);
    // Tab goes from the close mark down to the cancel button, and stays in the dialog.
    QStringList visited;
    for (int i = 0; i < 3; ++i) {
      ui_test::typeKey(&window, Qt::Key_Tab);
      visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QString());
    }
    EXPECT_EQ(visited, (QStringList{texts.text(u"close"_s), texts.text(u"cancel"_s), texts.text(u"close"_s)}));
    QApplication::focusWidget()->clearFocus();

    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(kMainPath) == 1; }, 5000));
    EXPECT_TRUE(dialog->hasStarted());
    ui_test::settle();
    savePng(window, english ? u"update-dialog-en"_s : u"update-dialog-ru"_s);
    ui_test::click(dialog->header()->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 2000));
  }
}

TEST_F(NewVersionDialogTest, ProgressShowsThePercentageAndItsSegments) {
  // With a length: every step shows its percentage with the segments it fills, up to 100 % and
  // twenty segments, and then the installer runs. Without one: 0 % and no segment until the end.
  const QByteArray body = installer(0) + QByteArray(64 * 1024, '#');
  for (const bool withLength : {false, true}) {
    SCOPED_TRACE(withLength);
    use(withLength);
    QFile::remove(markerPath());
    seen.clear();
    NewVersionDialog *dialog = open(body, {.chunkSize = 8 * 1024, .chunkDelay = 20ms, .withoutLength = !withLength});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return installerRan(); }, 10000));
    EXPECT_EQ(readFile(markerPath()), "/s\n");
    ASSERT_GE(seen.size(), 2);
    if (withLength) {
      for (const Shown &shown : seen) {
        const int percent = shown.text.section(u' ', -1).chopped(4).toInt();
        EXPECT_EQ(shown, (Shown{loading(percent), UpdateProgressBar::filledSegments(percent)}));
      }
      EXPECT_NE(seen.first().text, loading(100));
      EXPECT_EQ(seen.last(), (Shown{loading(100), 20}));
    } else {
      for (const Shown &shown : seen) EXPECT_EQ(shown, (Shown{loading(0), 0}));
    }
    // A successful install leaves the dialog open as it was.
    EXPECT_FALSE(*done);
    EXPECT_EQ(now(*dialog), seen.last());
    ui_test::settle();
    savePng(window, withLength ? u"update-dialog-100-en"_s : u"update-dialog-no-length-ru"_s);
    ui_test::click(dialog->header()->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 2000));
  }
}

TEST_F(NewVersionDialogTest, CancelStopsTheTransferAndTriesNoOtherSource) {
  use(true);
  // The first 7 % arrives after a second, and nothing more for another second.
  NewVersionDialog *dialog = open(QByteArray(10000, 'x'), {.chunkSize = 700, .chunkDelay = 1s});
  ASSERT_NE(dialog, nullptr);
  QPointer<UpdateDownload> download = dialog->download();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
  EXPECT_EQ(seen.first(), (Shown{loading(7), 2}));
  ui_test::settle();
  savePng(window, u"update-dialog-7-en"_s);

  ui_test::click(dialog->cancelButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 2000));
  EXPECT_EQ(host.topLayer(), nullptr);  // no error is shown
  // The download ends and is let go; nobody else was asked for the file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return download.isNull(); }, 5000));
  EXPECT_EQ(peer.count(kReservePath), 0);
  EXPECT_FALSE(sftpHost.hasPendingConnections());
  EXPECT_FALSE(installerRan());
}

TEST_F(NewVersionDialogTest, ClosingWithoutCancelLetsTheTransferEndButInstallsNothing) {
  enum class Route { closeMark, barrier, escape };
  for (const Route route : {Route::closeMark, Route::barrier, Route::escape}) {
    SCOPED_TRACE(int(route));
    QFile::remove(updatePath());
    seen.clear();
    const QByteArray body = installer(0) + QByteArray(256 * 1024, '#');
    NewVersionDialog *dialog = open(body, {.chunkSize = 8 * 1024, .chunkDelay = 50ms});
    ASSERT_NE(dialog, nullptr);
    QPointer<UpdateDownload> download = dialog->download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
    switch (route) {
      case Route::closeMark:
        ui_test::click(dialog->header()->closeButton());
        break;
      case Route::barrier:
        ui_test::click(top(), QPoint(3, 3));
        break;
      case Route::escape:
        ui_test::typeKey(&window, Qt::Key_Escape);
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 2000));
    EXPECT_EQ(host.topLayer(), nullptr);
    // The transfer runs to its end, then the download is let go without installing: nothing of it
    // is left where an installer would run, nor in its own file.
    const QString ownFile = download->filePath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.isNull(); }, 10000));
    EXPECT_FALSE(QFile::exists(updatePath()));
    EXPECT_FALSE(QFile::exists(ownFile));
    EXPECT_FALSE(installerRan());
  }
}

TEST_F(NewVersionDialogTest, AFailingInstallerEndsInTheErrorDialog) {
  for (const bool english : {false, true}) {
    use(english);
    QFile::remove(markerPath());
    NewVersionDialog *dialog = open(installer(2), {});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 10000));
    EXPECT_TRUE(installerRan());
    // The update dialog has gone; the error dialog stands alone.
    ASSERT_EQ(host.layers().size(), 1);
    auto *error = qobject_cast<ErrorDialog *>(top()->panel());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), texts.text(u"error"_s));
    EXPECT_EQ(ui_test::findAccessible(error, QAccessible::StaticText, u"Error: run update failed. Exit code: 2"_s).size(),
              1);
    ui_test::settle();
    savePng(window, english ? u"update-error-en"_s : u"update-error-ru"_s);
    ui_test::click(ui_test::findWidget<QAbstractButton>(top(), QAccessible::Button, u"OK"_s));
    EXPECT_EQ(host.topLayer(), nullptr);
  }
}

}  // namespace
