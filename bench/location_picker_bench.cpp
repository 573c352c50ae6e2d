// The location picker over a connected key of 5,000 entries (the fake core plays Xray and
// sing-box): opening it to its first frame (goal: 50 ms or less), one keystroke in its search box
// with the list's update and repaint (16 ms or less), one wheel step of the list and one frame of
// the scrolling tags lines (4 ms or less of painting each). The same goals hold at 50,000, and with
// long titles (percent-encoded names, no known place; the marquee has no tags line to move then):
//   kelmo_location_picker_bench [--entries=50000] [--long-titles] [benchmark options]
#include "app/app_state.h"
#include "backend/app_version_provider.h"
#include "backend/links_provider.h"
#include "base/log.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "keys/vpn_keys_provider.h"
#include "ui/screens/location_picker/change_location_dialog.h"
#include "ui/kit/fonts.h"
#include "ui/screens/location_picker/location_list_view.h"
#include "ui/screens/location_picker/location_row_delegate.h"
#include "ui/screens/location_picker/location_search_box.h"
#include "ui/shell/main_window.h"
#include "ui/shell/screens.h"
#include "ui/shell/startup.h"
#include "support/fake_core_process.h"
#include "support/native_library.h"
#include "support/quiet_adapters.h"
#include "stall_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int entryCount = 5000;
// Titles as a subscription leaves them when its names are percent-encoded: long, and no known place.
bool longTitles = false;

// Entries as a large subscription names them: a place, a number, and tags on some of them (long
// ones scroll).
VpnKeyPtr makeKey() {
  const char *const places[] = {"Germany", "Netherlands", "Finland", "Georgia", "Austria", "Turkey", "Poland", "Atlantis"};
  const char *const tags[] = {"", " [fast]", " [оптимальный] [streaming] [gaming] [torrents] [social networks]",
                              " [streaming] [gaming] [torrents] [social networks] [work]"};
  auto key = std::make_shared<VpnKeyNew>();
  key->id = QStringLiteral("bench");
  key->title = QStringLiteral("Bench");
  for (int i = 0; i < entryCount; ++i) {
    QString fragment = QStringLiteral("%1 %2%3").arg(QLatin1String(places[i % 8])).arg(i + 1).arg(QString::fromUtf8(tags[(i / 3) % 4]));
    if (longTitles) {
      fragment = QString::fromLatin1(
          QUrl::toPercentEncoding(QStringLiteral("🇩🇪 Германия, Франкфурт %1 — сервер %2").arg(i + 1).arg(i % 97)));
    }
    key->vlessStatics << *VlessStaticNew::fromStaticLink(
        QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.%1.%2:443?security=reality&sni=www.example.com"
                       "&pbk=PBK&sid=ab12&fp=chrome&type=tcp#")
            .arg(i / 250)
            .arg(i % 250 + 1) +
        fragment);
  }
  return key;
}

// The program as start-up builds it, with a key of entryCount entries connected.
class Fixture {
 public:
  Fixture() {
    installNativeLibrary(base.path());
    FakeCoreProcess::installAs(base.filePath(QStringLiteral("lib_win")));
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    Log::setDocumentsFolder(data.path());
    // Every entry answers, each with its own delay.
    xray.writeScenario({{"default", {{"alive", true}, {"delay", 180}}}});
    singBox.writeScenario(nlohmann::json::object());
    Startup::Options options;
    // Nothing answers at the back-end's addresses: the picker does not need it.
    const QString closed = QStringLiteral("http://127.0.0.1:9/");
    options.context.settings.adminApiBaseUrl = closed;
    options.context.settings.apiBaseUrls = QStringList(3, closed);
    options.context.settings.connectivityCheckUrl = closed;
    options.context.baseDirectory = base.path();
    options.context.preferencesDirectory = data.path();
    options.context.netAdapters = quietAdapterOptions();
    options.holders.keys = VpnKeysProvider::Timing{std::chrono::hours(1), std::chrono::hours(1)};
    // The fake core takes seconds to list 50,000 outbounds: the control calls may take as long.
    options.holders.connection =
        ConnectionTiming{std::chrono::hours(1), std::chrono::milliseconds(200), std::chrono::seconds(20)};
    options.holders.version = AppVersionProvider::Timing{std::chrono::hours(1), std::chrono::seconds(1)};
    options.holders.links = LinksProvider::Timing{std::chrono::hours(1), std::chrono::seconds(1)};
    startup = std::make_unique<Startup>(options);
    startup->run();
    (void)QTest::qWaitForWindowExposed(&window());
  }
  ~Fixture() {
    ConnectionProvider &connection = startup->holders().connectionProvider;
    connection.disconnect();
    (void)QTest::qWaitFor([&] { return connection.state() == ConnectionProviderState::disconnect; }, 10000);
    Dll &dll = startup->context().dll;
    dll.stopSingBox();
    dll.setSystemProxy(std::nullopt);
    startup.reset();
    Log::setDocumentsFolder({});
  }

  MainWindow &window() { return startup->app().window(); }

  bool connect() {
    ConnectionProvider &connection = startup->holders().connectionProvider;
    key = makeKey();
    connection.connect(key);
    if (!QTest::qWaitFor([&] { return connection.state() == ConnectionProviderState::connect; }, 30000)) return false;
    // Pings for every entry, so only the tags lines move.
    return QTest::qWaitFor([&] {
      connection.healthTick();
      return QTest::qWaitFor([&] { return key->vlessStatics.first().ping.has_value(); }, 20000);
    }, 60000);
  }

  ChangeLocationDialog *open() { return startup->screens().openLocationPicker(key); }
  void close(ChangeLocationDialog *dialog) {
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  // Paints what is due, as the window system's next frame would.
  void paint() { QCoreApplication::sendPostedEvents(&window(), QEvent::UpdateRequest); }

  QTemporaryDir base, data, config;
  FakeCoreProcess xray{FakeCoreProcess::Role::xray, base.filePath(QStringLiteral("lib_win"))};
  FakeCoreProcess singBox{FakeCoreProcess::Role::singBox, base.filePath(QStringLiteral("lib_win"))};
  std::unique_ptr<Startup> startup;
  VpnKeyPtr key;
};

Fixture *fixture = nullptr;

void openToFirstFrame(benchmark::State &state) {
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    ChangeLocationDialog *dialog = fixture->open();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    fixture->window().repaint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    fixture->close(dialog);
  }
}
BENCHMARK(openToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void searchKeystroke(benchmark::State &state) {
  ChangeLocationDialog *dialog = fixture->open();
  fixture->window().repaint();
  LocationSearchField *field = dialog->searchBox()->field();
  field->setFocus();
  const Qt::Key typed[] = {Qt::Key_G, Qt::Key_E, Qt::Key_R, Qt::Key_M, Qt::Key_Backspace, Qt::Key_Backspace,
                           Qt::Key_Backspace, Qt::Key_Backspace};
  int next = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, typed[next++ % std::size(typed)]);
    fixture->paint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    // A large key's search ends off the UI thread: its answer is shown on a later turn, here too.
    QTest::qWait(0);
  }
  fixture->close(dialog);
}
BENCHMARK(searchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest turn of the event loop from a keystroke until its results are shown (a search of a
// large key ends off the UI thread): also 16 ms or less.
void searchKeystrokeWithResults(benchmark::State &state) {
  ChangeLocationDialog *dialog = fixture->open();
  fixture->window().repaint();
  LocationSearchField *field = dialog->searchBox()->field();
  field->setFocus();
  const Qt::Key typed[] = {Qt::Key_F, Qt::Key_I, Qt::Key_N, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace};
  int next = 0;
  double longestStall = 0;
  for (auto _ : state) {
    StallWatch watch;
    QTest::keyClick(field, typed[next++ % std::size(typed)]);
    fixture->paint();
    // Long enough for the search of 50,000 titles on a busy machine.
    runFor(400);
    state.SetIterationTime(watch.longestMs() / 1000);
    longestStall = std::max(longestStall, watch.longestMs());
  }
  state.counters["longestStallMs"] = longestStall;
  fixture->close(dialog);
}
BENCHMARK(searchKeystrokeWithResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// The same two figures for the longest query the search field takes: one keystroke (typing its last
// character, then taking it back) and the longest turn of the event loop until its results are shown.
void searchKeystrokeLongestQuery(benchmark::State &state) {
  ChangeLocationDialog *dialog = fixture->open();
  fixture->window().repaint();
  LocationSearchField *field = dialog->searchBox()->field();
  field->setFocus();
  const QString query = QStringLiteral("netherlands amsterdam germany frankfurt finland helsinki ").repeated(2);
  field->setText(query.left(LocationSearchField::kMaxLength - 1));
  QTest::qWait(400);
  const Qt::Key typed[] = {Qt::Key_N, Qt::Key_Backspace};
  int next = 0;
  double longestStall = 0;
  int longestQuery = 0;
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, typed[next++ % std::size(typed)]);
    fixture->paint();
    longestQuery = std::max(longestQuery, int(field->text().size()));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    runFor(400);
    longestStall = std::max(longestStall, watch.longestMs());
  }
  state.counters["queryLength"] = longestQuery;
  state.counters["longestStallMs"] = longestStall;
  fixture->close(dialog);
}
BENCHMARK(searchKeystrokeLongestQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

void scrollStep(benchmark::State &state) {
  ChangeLocationDialog *dialog = fixture->open();
  fixture->window().repaint();
  QWidget *viewport = dialog->list()->viewport();
  QScrollBar *bar = dialog->list()->verticalScrollBar();
  int direction = -1;  // down
  for (auto _ : state) {
    if (bar->value() == bar->maximum()) direction = 1;
    if (bar->value() == bar->minimum()) direction = -1;
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::sendEvent(viewport, &wheel);
    fixture->paint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  fixture->close(dialog);
}
BENCHMARK(scrollStep)->UseManualTime()->Unit(benchmark::kMillisecond);

void marqueeFrame(benchmark::State &state) {
  ChangeLocationDialog *dialog = fixture->open();
  fixture->window().repaint();
  LocationListView *list = dialog->list();
  list->animationTick();
  if (!list->isAnimating() || list->animationPeriod() != 16) {
    state.SkipWithError("no tags line moves");
    fixture->close(dialog);
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    list->animationTick();
    fixture->paint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  fixture->close(dialog);
}
BENCHMARK(marqueeFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--entries=", 10) == 0) entryCount = std::atoi(argv[i] + 10);
    if (std::strcmp(argv[i], "--long-titles") == 0) longTitles = true;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fonts::registerFonts();
  benchmark::Initialize(&argc, argv);
  Fixture setUp;
  fixture = &setUp;
  if (!setUp.connect()) {
    std::fprintf(stderr, "the key did not connect\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture = nullptr;
  return 0;
}
