#pragma once

// The key editor over the main window with real holders: the window opens the editor as
// the program does, and the loopback HTTPS peer stands in for the subscription mirror (the service's
// own links) and for other hosts.

#include "ui/main_window_harness.h"

#include "app/locale_custom.h"
#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/change_connected_key_dialog.h"
#include "ui/dialogs/delete_key_dialog.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/screens/key_editor/key_page_new.h"
#include "ui/kit/framed_field.h"
#include "ui/kit/key_icon.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/paste_button.h"

#include "support/ui_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

namespace harness {

class KeyPageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
    preferences->writeConnectMode(ConnectMode::proxy);
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    MainWindowTest::TearDown();
  }

  // The holders and the window; downloads of a check may take as long as the test needs, so only
  // an abort or the answer's end finishes them.
  void startEditing() {
    extractAttempt = std::chrono::seconds(60);
    start();
    // Keys and the focus reach the window as they would on screen.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // The editor on top of the window once its fields have their first texts; null when none is.
  KeyPageNew *editor() {
    KeyPageNew *page = nullptr;
    (void)QTest::qWaitFor([&] {
      page = qobject_cast<KeyPageNew *>(window->topPage());
      return page && page->isOpened();
    }, 5000);
    layOut();
    return page && page->isOpened() ? page : nullptr;
  }
  bool editorClosed() {
    return QTest::qWaitFor([&] { return !qobject_cast<KeyPageNew *>(window->topPage()); }, 5000);
  }
  // The editor for a new key, as the header's add button opens it.
  KeyPageNew *openNew() {
    click(page()->addButton());
    return editor();
  }
  // The editor of `key`, as its card's settings button opens it.
  KeyPageNew *openStored(const VpnKeyPtr &key) {
    KeyCardNew *card = cardOf(key);
    if (!card) return nullptr;
    click(buttonNamed(card, text("a11yKeySettings").arg(key->title)));
    return editor();
  }
  // Waits for the check of the key field to end.
  static bool checked(KeyPageNew *page, int ms = 10000) {
    return QTest::qWaitFor([&] { return !page->isValidating(); }, ms);
  }
  // The user replaces the key field's text as one edit (select all, then paste from the clipboard).
  static void pasteIntoKeyField(KeyPageNew *page, const QString &text) {
    QGuiApplication::clipboard()->setText(text);
    page->keyField()->setFocus();
    QTest::keyClick(page->keyField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(page->keyField(), Qt::Key_V, Qt::ControlModifier);
  }
  // The user types `text` into the field after clearing it.
  static void retype(QLineEdit *field, const QString &text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }

  // The top dialog, laid out.
  template <typename Dialog>
  Dialog *waitForDialog(int ms = 5000) {
    Dialog *found = MainWindowTest::waitForDialog<Dialog>(ms);
    layOut();
    return found;
  }
  bool noDialog() {
    return QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 5000);
  }
  static QString textOf(FormDialog *dialog) {
    const QLabel *label = dialog->body()->textLabel();
    return label ? label->text() : QString();
  }
  QString text(const char *key) const { return appState->localeCustom().text(QLatin1String(key)); }

  QList<QString> ids() const {
    QList<QString> out;
    for (const VpnKeyPtr &key : vpnKeysProvider->vpnKeys()) out << key->id;
    return out;
  }

};

}  // namespace harness
