#pragma once

// The location picker over a connected key: the main window harness with the picker opened from
// the connected card, quick animations, and helpers to read the list and to drive it.

#include "ui/main_window_harness.h"

#include "ui/screens/location_picker/change_location_dialog.h"
#include "ui/screens/location_picker/location_list_model.h"
#include "ui/screens/location_picker/location_list_view.h"
#include "ui/screens/location_picker/location_row_delegate.h"
#include "ui/screens/location_picker/location_search_box.h"
#include "ui/kit/my_button.h"

#include "support/ui_helpers.h"

#include <QScrollBar>

namespace harness {

class LocationPickerTest : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    timings.picker = timing;
    preferences->writeLocale(QStringLiteral("English"));
    preferences->writeConnectMode(ConnectMode::proxy);
  }

  ChangeLocationDialog *picker() const {
    OverlayLayer *top = overlays().topLayer();
    return top ? qobject_cast<ChangeLocationDialog *>(top->panel()) : nullptr;
  }
  bool waitClosed(int ms = 2000) {
    return QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, ms);
  }

  // The control calls the fake Xray received with this method name.
  QList<CoreJson> xrayCalls(const char *method) const {
    QList<CoreJson> calls;
    for (const CoreJson &request : xray.requests())
      if (request.value("method", "") == method) calls << request;
    return calls;
  }
  // Probe results: each title's delay in ms, or a dead outbound for a negative one.
  void probe(const VpnKeyPtr &key, const QList<std::pair<QString, int>> &delays, int firstRoundAfterMs = 0) {
    CoreJson outbounds = CoreJson::object();
    for (const auto &[title, delay] : delays) {
      for (const VlessStaticNew &entry : key->vlessStatics)
        if (entry.title == title)
          outbounds[entry.tag.toStdString()] = delay < 0 ? CoreJson{{"alive", false}, {"delay", 99999999}}
                                                         : CoreJson{{"alive", true}, {"delay", delay}};
    }
    xray.writeScenario({{"outbounds", outbounds}, {"firstRoundAfterMs", firstRoundAfterMs}});
  }
  // Health ticks until `done` holds (the control channel of a core just started may need a few tries).
  bool tickUntil(const std::function<bool()> &done, int ms = 15000) {
    return QTest::qWaitFor([&] {
      connectionProvider->healthTick();
      return QTest::qWaitFor(done, 300);
    }, ms);
  }
  // Adds `key`, connects it from its card and opens the picker with the card's location button.
  ChangeLocationDialog *connectAndOpen(const VpnKeyPtr &key) {
    vpnKeysProvider->addKey(key);
    KeyCardNew *card = cardOf(key);
    if (!card) return nullptr;
    click(card->findChild<MyButton *>());
    if (!waitConnected(card)) return nullptr;
    return openFrom(card);
  }
  ChangeLocationDialog *openFrom(KeyCardNew *card) {
    layOut();
    click(cardButton(card, QStringLiteral("Location")));
    ChangeLocationDialog *opened = nullptr;
    (void)QTest::qWaitFor([&] { return (opened = picker()) != nullptr; }, 2000);
    if (opened) ui_test::settle();
    return opened;
  }

  // What the list shows, top to bottom, as assistive technology names the rows.
  static QStringList shownRows(ChangeLocationDialog *dialog) {
    QStringList out;
    LocationListModel *model = dialog->model();
    for (int i = 0; i < model->rowCount(); ++i) out << model->data(model->index(i)).toString();
    return out;
  }
  static QStringList titles(const VpnKeyPtr &key) {
    QStringList out;
    for (const VlessStaticNew &entry : key->vlessStatics) out << entry.title;
    return out;
  }
  static QStringList withAuto(const QString &automatic, QStringList rows) {
    rows.prepend(automatic + QStringLiteral(" (auto)"));
    return rows;
  }
  static int rowOfTitle(ChangeLocationDialog *dialog, const QString &title) {
    return int(shownRows(dialog).indexOf(title));
  }
  // The rectangle of a row in the list's viewport.
  static QRect rowRect(ChangeLocationDialog *dialog, int row) {
    return dialog->list()->visualRect(dialog->model()->index(row));
  }
  // The pointer goes onto the row and taps it.
  static void tapRow(ChangeLocationDialog *dialog, int row) {
    QWidget *viewport = dialog->list()->viewport();
    const QPoint at = rowRect(dialog, row).center();
    QTest::mouseMove(viewport, at);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
  }

  LocationPickerTiming timing{std::chrono::milliseconds(30), std::chrono::milliseconds(16), std::chrono::milliseconds(200), 45};
};

}  // namespace harness
