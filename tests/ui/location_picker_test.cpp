#include "ui/location_picker_harness.h"

#include "ui/dialogs/form_dialog.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/palette.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_sort_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

using namespace harness;

namespace {

// What a row's part looks like now.
QImage grabPart(ChangeLocationDialog *dialog, const QRectF &part) {
  return dialog->list()->viewport()->grab(part.toAlignedRect()).toImage();
}

// Whether the part's picture changes within a while (a moving marquee, waiting bars).
bool partMoves(ChangeLocationDialog *dialog, int row, QRectF LocationRowDelegate::Parts::*part) {
  const auto parts = [&] { return dialog->list()->rowDelegate().partsOf(dialog->model()->row(row), LocationPickerTest::rowRect(dialog, row)); };
  const QImage first = grabPart(dialog, parts().*part);
  return QTest::qWaitFor([&] { return grabPart(dialog, parts().*part) != first; }, 400);
}

}  // namespace

TEST_F(LocationPickerTest, BeforeTheFirstProbeEveryRowWaitsAndTheAutomaticRowHasNothingToShow) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1")),
                                                           vlessLink(QStringLiteral("Finland 2"))});
  probe(key, {}, 600000);
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->header()->title(), QStringLiteral("location.exe"));
  EXPECT_EQ(shownRows(dialog), withAuto(QStringLiteral("N/A"), titles(key)));
  const LocationRow automatic = dialog->model()->row(0);
  EXPECT_TRUE(automatic.isActive);
  EXPECT_EQ(automatic.flag(), LocationRow::Flag::globe);
  EXPECT_TRUE(automatic.tags.isEmpty());
  for (int row = 1; row < 3; ++row) {
    EXPECT_FALSE(dialog->model()->row(row).ping);
    EXPECT_FALSE(dialog->model()->row(row).isActive);
    EXPECT_TRUE(partMoves(dialog, row, &LocationRowDelegate::Parts::pingPicture)) << row;
  }
  EXPECT_TRUE(dialog->list()->isAnimating());
  EXPECT_EQ(dialog->list()->animationPeriod(), int(timing.pingFrame.count()));
  save("location_picker_waiting");

  // The pointer gives a row the focus and takes it away again when it leaves the list.
  QWidget *viewport = dialog->list()->viewport();
  QTest::mouseMove(viewport, rowRect(dialog, 2).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->list()->hasFocus(); }, 1000));
  EXPECT_EQ(dialog->list()->currentIndex().row(), 2);
  QTest::mouseMove(viewport, rowRect(dialog, 1).center());
  EXPECT_EQ(dialog->list()->currentIndex().row(), 1);
  QTest::mouseMove(dialog->searchBox(), dialog->searchBox()->rect().center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->list()->hasFocus(); }, 1000));

  // The backdrop does not close the picker; the close mark does.
  QTest::mouseClick(overlays().topLayer(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ui_test::settle();
  EXPECT_EQ(picker(), dialog);
  click(buttonNamed(dialog, QStringLiteral("Close")));
  EXPECT_TRUE(waitClosed());
}

TEST_F(LocationPickerTest, RowsShowMarksTextsFlagsPingsAndTags) {
  const QString longTags = QStringLiteral("[streaming] [gaming] [torrents] [social networks] [work]");
  const VpnKeyPtr key = pastedKey(
      QStringLiteral("Home"),
      {vlessLink(QStringLiteral("Germany 1 ") + longTags), vlessLink(QStringLiteral("Netherlands 2 [fast]")),
       vlessLink(QStringLiteral("Atlantis")), vlessLink(QStringLiteral("Finland 3 [оптимальный]")),
       vlessLink(QStringLiteral("Austria 4"))});
  probe(key, {{QStringLiteral("Germany 1"), 100}, {QStringLiteral("Netherlands 2"), -1}, {QStringLiteral("Atlantis"), 300},
              {QStringLiteral("Finland 3"), 200}, {QStringLiteral("Austria 4"), 260}});
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  // The first reading after the connect may have missed the probe round.
  ASSERT_TRUE(tickUntil([&] { return key->balancerVlessStatic() && key->vlessStatics.last().ping.has_value(); }));
  ui_test::settle();
  // One pinned-less key: the optimal entry first, then by ping, the silent one last.
  ASSERT_EQ(shownRows(dialog), withAuto(QStringLiteral("Germany 1"),
                                        {QStringLiteral("Finland 3"), QStringLiteral("Germany 1"), QStringLiteral("Austria 4"),
                                         QStringLiteral("Atlantis"), QStringLiteral("Netherlands 2")}));

  struct Case {
    const char *name;
    QString row;  // as the list names it
    bool active;
    LocationRow::Flag flag;
    std::optional<int> ping;
    bool marquee;
  };
  const QList<Case> cases{
      {"automatic row shows the balancer's entry", QStringLiteral("Germany 1 (auto)"), true, LocationRow::Flag::picture, std::nullopt, true},
      {"optimal entry gets the speed mark", QStringLiteral("Finland 3"), false, LocationRow::Flag::speed, 100, false},
      {"long tags scroll", QStringLiteral("Germany 1"), false, LocationRow::Flag::picture, 50, true},
      {"no tags", QStringLiteral("Austria 4"), false, LocationRow::Flag::picture, 130, false},
      {"unknown place gets the globe", QStringLiteral("Atlantis"), false, LocationRow::Flag::globe, 150, false},
      {"no answer", QStringLiteral("Netherlands 2"), false, LocationRow::Flag::picture, VlessStaticNew::kNoAnswer, false},
  };
  LocationRowDelegate &delegate = dialog->list()->rowDelegate();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int index = int(shownRows(dialog).indexOf(c.row));
    ASSERT_GE(index, 0);
    const LocationRow row = dialog->model()->row(index);
    EXPECT_EQ(row.isActive, c.active);
    EXPECT_EQ(row.flag(), c.flag);
    EXPECT_EQ(row.ping, c.ping);
    EXPECT_EQ(delegate.marqueeMoves(row, rowRect(dialog, index)), c.marquee);
    if (!row.tags.isEmpty()) EXPECT_EQ(partMoves(dialog, index, &LocationRowDelegate::Parts::tagsLine), c.marquee);
    // Measured and silent bars stand still.
    if (!row.isAutomatic()) EXPECT_FALSE(partMoves(dialog, index, &LocationRowDelegate::Parts::pingPicture));
    // The ping's number shows only for a measured entry.
    const QRectF text = delegate.partsOf(row, rowRect(dialog, index)).trailingText;
    EXPECT_EQ(text.width() > 0, row.isAutomatic() || (c.ping && *c.ping != VlessStaticNew::kNoAnswer));
  }
  EXPECT_EQ(dialog->list()->animationPeriod(), int(timing.marqueeFrame.count()));

  // Both languages, with the sort panel open.
  click(buttonNamed(dialog, QStringLiteral("Sort")));
  ASSERT_TRUE(dialog->isSortPanelOpen());
  ui_test::settle();
  EXPECT_EQ(dialog->sortButton(VlessSortType::byPing)->caption(), QStringLiteral("by ping"));
  EXPECT_TRUE(dialog->sortButton(VlessSortType::byPing)->isChecked());
  EXPECT_FALSE(dialog->sortButton(VlessSortType::byAlphabet)->isChecked());
  save("location_picker_rows_en");
  appState->changeLocale(appState->localeCustom().locales().first());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->sortButton(VlessSortType::byPing)->caption() == QStringLiteral("по пингу"); }, 2000));
  EXPECT_EQ(dialog->sortButton(VlessSortType::byAlphabet)->caption(), QStringLiteral("по алфавиту"));
  save("location_picker_rows_ru");
}

TEST_F(LocationPickerTest, AKeyOfOneEntryMarksBothRows) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Chile 7"))});
  probe(key, {{QStringLiteral("Chile 7"), 80}});
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->model()->row(0).isActive);
  EXPECT_TRUE(dialog->model()->row(1).isActive);
  // The entry's row, the later of the two, has the focus.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->list()->hasFocus(); }, 2000));
  EXPECT_EQ(dialog->list()->currentIndex().row(), 1);
  save("location_picker_one_entry");
}

TEST_F(LocationPickerTest, SearchIgnoresLetterCaseAndHidesTheAutomaticRowUntilCleared) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany")),
                                                           vlessLink(QStringLiteral("Netherlands")),
                                                           vlessLink(QStringLiteral("Georgia"))});
  probe(key, {}, 600000);
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  const QStringList listed = shownRows(dialog);
  LocationSearchField *field = dialog->searchBox()->field();
  ASSERT_EQ(ui_test::findWidget<LocationSearchField>(dialog, QAccessible::EditableText, QStringLiteral("Search")), field);
  ui_test::click(field);
  ASSERT_TRUE(dialog->searchBox()->isFramed());

  QStringList orders;
  for (const QString &typed : {QStringLiteral("ger"), QStringLiteral("GeR")}) {
    SCOPED_TRACE(typed.toStdString());
    field->clear();
    QTest::keyClicks(field, typed);
    ui_test::settle();
    const QStringList found = shownRows(dialog);
    EXPECT_EQ(found.size(), 3);
    EXPECT_FALSE(found.join(QLatin1Char('|')).contains(QStringLiteral("(auto)")));
    orders << found.join(QLatin1Char('|'));
  }
  EXPECT_EQ(orders[0], orders[1]);
  // Germany and Georgia share "ger"'s letters; the Netherlands comes last.
  EXPECT_EQ(shownRows(dialog).last(), QStringLiteral("Netherlands"));
  save("location_picker_search");

  // Enter hands the focus to the box: the frame stays, the caret goes.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_TRUE(dialog->searchBox()->hasFocus());
  EXPECT_TRUE(dialog->searchBox()->isFramed());

  ui_test::click(field);
  for (int i = 0; i < 3; ++i) QTest::keyClick(field, Qt::Key_Backspace);
  ui_test::settle();
  EXPECT_EQ(shownRows(dialog), listed);
}

// A key of many thousand entries is searched off the UI thread: the same order comes a moment later,
// and only the last of several quick searches is shown.
TEST_F(LocationPickerTest, ALargeKeyIsSearchedOffTheUiThreadWithTheSameOrder) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany")),
                                                           vlessLink(QStringLiteral("Netherlands")),
                                                           vlessLink(QStringLiteral("Georgia"))});
  probe(key, {}, 600000);
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  LocationSearchField *field = dialog->searchBox()->field();
  ui_test::click(field);
  QTest::keyClicks(field, QStringLiteral("net"));
  ui_test::settle();
  const QStringList atOnce = shownRows(dialog);
  ASSERT_EQ(atOnce.first(), QStringLiteral("Netherlands"));
  field->clear();
  ui_test::settle();

  dialog->setSearchAtOnceLimit(2);  // as a key of many thousand entries
  QTest::keyClicks(field, QStringLiteral("ger"));
  field->clear();
  QTest::keyClicks(field, QStringLiteral("net"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(dialog) == atOnce; }, 5000)) << shownRows(dialog).join(QLatin1Char('|')).toStdString();
  // The earlier searches' answers, come later, change nothing.
  QTest::qWait(100);
  EXPECT_EQ(shownRows(dialog), atOnce);
}

// No place needs a longer name than the field takes: a longer paste is cut, further keys add nothing,
// and the search goes on with what the field holds (off the UI thread, as a long query over a long
// title takes long to score).
TEST_F(LocationPickerTest, TheSearchFieldTakesAtMostAHundredCharacters) {
  const QString longTitle = QStringLiteral("Amsterdam") + QStringLiteral(" node").repeated(14);
  ASSERT_GT(longTitle.size(), ChangeLocationDialog::kQuickScoreLength);
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany")),
                                                           vlessLink(QStringLiteral("Netherlands")),
                                                           vlessLink(longTitle)});
  probe(key, {}, 600000);
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  LocationSearchField *field = dialog->searchBox()->field();
  EXPECT_EQ(LocationSearchField::kMaxLength, 100);
  ui_test::click(field);
  const QString pasted = QStringLiteral("netherlands ").repeated(20);
  QGuiApplication::clipboard()->setText(pasted);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), pasted.left(100));
  QTest::keyClicks(field, QStringLiteral("ger"));
  EXPECT_EQ(field->text(), pasted.left(100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(dialog).size() == 3; }, 5000));
  const QStringList found = shownRows(dialog);
  ASSERT_EQ(found.size(), 3);
  EXPECT_EQ(found.first(), QStringLiteral("Netherlands"));
  EXPECT_TRUE(found.contains(longTitle));
  save("location_picker_search_longest");
  QGuiApplication::clipboard()->clear();
}

// The picker is a dialog frame over two veils: the card's backdrop at 50 % and its own at 65 %, and
// neither closes it. Its search row follows the window's shape even when the picker keeps its size.
TEST_F(LocationPickerTest, ThePickerIsADialogFrameOverTheBackdropAndItsOwnVeil) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  probe(key, {{QStringLiteral("Germany 1"), 100}});
  start();
  window->resize(500, 700);
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  auto *frame = qobject_cast<FormDialog *>(dialog);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->scrollArea()) << "the list scrolls, not the frame";
  const Barrier barrier = overlays().topLayer()->barrier();
  EXPECT_EQ(barrier.opacity, 0.5);
  EXPECT_EQ(barrier.coverOpacity, 0.65);
  EXPECT_FALSE(barrier.dismissible);

  // The header bar's blue under both veils: 0.5 × 0.35 of it shows.
  const QImage shot = window->grab().toImage();
  const QColor seen = shot.pixelColor(3, 3);
  const QColor bar = Palette::titleBar;
  EXPECT_NEAR(seen.red(), bar.red() * 0.175, 2);
  EXPECT_NEAR(seen.green(), bar.green() * 0.175, 2);
  EXPECT_NEAR(seen.blue(), bar.blue() * 0.175, 2);
  save("location_picker_veils");

  // Taller than wide: 15 units above the search box; wider than tall with the picker's size unchanged
  // (it is at its widest and the height stays): 8.
  const auto searchTop = [&] { return dialog->searchBox()->mapTo(dialog, QPoint()).y() - dialog->header()->height(); };
  const QSize pickerSize = dialog->size();
  EXPECT_EQ(searchTop() - FormDialog::kInnerSpace, ChangeLocationDialog::kSearchVerticalMargin);
  window->resize(760, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return searchTop() - FormDialog::kInnerSpace == ChangeLocationDialog::kSearchVerticalMarginWide; }, 2000));
  EXPECT_EQ(dialog->size(), pickerSize);
  save("location_picker_wide");
}
