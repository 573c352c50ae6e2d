// A key from a picture of its QR code: an image on the clipboard (the paste button, Ctrl+V in the
// key field) or an image file dropped on the editor puts the code's text in the key field, where it
// is checked like pasted text; a picture without one code, or too large, says so and leaves the field.
#include "ui/key_page_harness.h"

#include "ui/dialogs/error_dialog.h"

#include "support/qr_pictures.h"

#include <QDropEvent>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

using namespace harness;

namespace {

class KeyPagePictureTest : public KeyPageTest {
 protected:
  enum class Way { pasteButton, ctrlV, droppedFile, droppedOnField };

  // The user brings `picture` to the editor in this way.
  void bring(KeyPageNew *page, Way way, const QImage &picture) {
    switch (way) {
      case Way::pasteButton:
        QGuiApplication::clipboard()->setImage(picture);
        click(page->pasteButton());
        return;
      case Way::ctrlV:
        QGuiApplication::clipboard()->setImage(picture);
        page->keyField()->setFocus();
        QTest::keyClick(page->keyField(), Qt::Key_V, Qt::ControlModifier);
        return;
      case Way::droppedFile:
      case Way::droppedOnField: {
        const QString path = files.filePath(QStringLiteral("picture%1.png").arg(++_dropped));
        ASSERT_TRUE(picture.save(path));
        drop(way == Way::droppedFile ? static_cast<QWidget *>(page) : page->keyField(), path);
        return;
      }
    }
  }
  // A file from the file manager dropped in the middle of `target`, as the window system delivers it.
  static void drop(QWidget *target, const QString &path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // File managers also offer the path as text, which a text field would take.
    data.setText(path);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    ASSERT_TRUE(dropped.isAccepted());
  }
  // The error shown, closed with its OK; the empty text when none came.
  QString errorText() {
    ErrorDialog *error = waitForDialog<ErrorDialog>(10000);
    if (!error) return {};
    const QString shown = textOf(error);
    click(buttonNamed(error, QStringLiteral("OK")));
    EXPECT_TRUE(noDialog());
    return shown;
  }

  QTemporaryDir files;
  int _dropped = 0;
};

const char *wayName(int way) {
  static const char *names[] = {"paste button", "Ctrl+V", "dropped file", "dropped on the key field"};
  return names[way];
}

TEST_F(KeyPagePictureTest, OneCodeFillsTheKeyFieldAndItIsChecked) {
  startEditing();
  const QString link = vlessLink(QStringLiteral("Germany 1"));
  const QImage picture = qrPicture({link});
  for (const Way way : {Way::pasteButton, Way::ctrlV, Way::droppedFile, Way::droppedOnField}) {
    SCOPED_TRACE(wayName(int(way)));
    KeyPageNew *page = openNew();
    ASSERT_TRUE(page);
    bring(page, way, picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->keyField()->text() == link; }, 10000)) << page->keyField()->text().toStdString();
    ASSERT_TRUE(checked(page));
    EXPECT_TRUE(page->isKeyValid());
    EXPECT_TRUE(page->validatedKey());
    EXPECT_TRUE(overlays().layers().isEmpty());
    if (way == Way::pasteButton) save("key_page_picture_pasted");
    click(page->closeButton());
    ASSERT_TRUE(editorClosed());
  }
  // Text on the clipboard still pastes as text, also with Ctrl+V.
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  pasteIntoKeyField(page, QStringLiteral("not a key"));
  EXPECT_EQ(page->keyField()->text(), QStringLiteral("not a key"));
}

TEST_F(KeyPagePictureTest, APictureWithoutOneCodeSaysSoAndLeavesTheField) {
  startEditing();
  QImage blank(320, 240, QImage::Format_RGB32);
  blank.fill(Qt::white);
  const QImage two = qrPicture({vlessLink(QStringLiteral("Germany 1")), vlessLink(QStringLiteral("Finland 2"))});
  QImage huge(8000, 5001, QImage::Format_Mono);
  huge.fill(1);
  struct Case {
    const char *name;
    QImage picture;
    const char *english;
    const char *russian;
  } cases[] = {
      {"no code", blank, "There is no QR code in this picture.", "На этой картинке нет QR-кода."},
      {"two codes", two, "There are several QR codes in this picture. Leave only the one with the key and try again.",
       "На этой картинке несколько QR-кодов. Оставьте только код с ключом и попробуйте ещё раз."},
      {"over 40 megapixels", huge, "This picture is too large: pictures of up to 40 megapixels can be read.",
       "Эта картинка слишком большая: читаются картинки не больше 40 мегапикселей."},
  };
  const QString typed = QStringLiteral("typed before");
  for (const bool english : {true, false}) {
    appState->changeLocale(appState->localeCustom().locales().at(english ? 1 : 0));
    for (const Case &c : cases) {
      for (const Way way : {Way::pasteButton, Way::ctrlV, Way::droppedFile}) {
        SCOPED_TRACE(std::string(c.name) + ", " + wayName(int(way)) + (english ? ", English" : ", Russian"));
        KeyPageNew *page = openNew();
        ASSERT_TRUE(page);
        // Ctrl+V goes to a field that already holds text; the others to an empty one.
        if (way == Way::ctrlV) {
          retype(page->keyField(), typed);
          ASSERT_TRUE(checked(page));
        }
        const QString before = page->keyField()->text();
        bring(page, way, c.picture);
        EXPECT_EQ(errorText(), QString::fromUtf8(english ? c.english : c.russian));
        EXPECT_EQ(page->keyField()->text(), before);
        EXPECT_FALSE(page->isReadingPicture());
        EXPECT_FALSE(page->saveButton()->isLoading());
        if (way == Way::pasteButton && std::string(c.name) == "two codes") {
          bring(page, way, c.picture);
          ErrorDialog *error = waitForDialog<ErrorDialog>(10000);
          ASSERT_TRUE(error);
          save(english ? "key_page_picture_several_en" : "key_page_picture_several_ru");
          click(buttonNamed(error, QStringLiteral("OK")));
          ASSERT_TRUE(noDialog());
        }
        click(page->closeButton());
        ASSERT_TRUE(editorClosed());
      }
    }
  }
}

TEST_F(KeyPagePictureTest, ClosingTheEditorWhileAPictureIsReadLeavesNothingBehind) {
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  // A large picture keeps the worker busy for a moment.
  QImage large(6000, 6000, QImage::Format_RGB32);
  large.fill(Qt::white);
  QGuiApplication::clipboard()->setImage(large);
  click(page->pasteButton());
  EXPECT_TRUE(page->isReadingPicture());
  EXPECT_TRUE(page->saveButton()->isLoading());
  click(page->closeButton());
  ASSERT_TRUE(editorClosed());
  // The reading ends on the worker; no dialog comes for a page that is gone.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(overlays().layers().isEmpty());
}

}  // namespace
