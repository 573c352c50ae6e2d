#include "ui/screens/about/about_tab.h"
#include "ui/kit/kit_scroll_bar.h"

#include "app/app_state.h"
#include "backend/links_provider.h"
#include "ui/kit/my_label.h"
#include "ui/kit/palette.h"
#include "ui/shell/refresh_gate.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

const std::array<AboutTab::Entry, 7> &AboutTab::entries() {
  static const std::array<Entry, 7> list{{
      {QStringLiteral("telegramBot"), QStringLiteral("assets/TG.webp"), &LinksProvider::botLink},
      {QStringLiteral("controlPanel"), QStringLiteral("assets/Home.webp"), &LinksProvider::loginLk},
      {QStringLiteral("supportChat"), QStringLiteral("assets/Messages.webp"), &LinksProvider::supportLink},
      {QStringLiteral("telegramChannel"), QStringLiteral("assets/tumblr.png"), &LinksProvider::tgkLink},
      {QStringLiteral("privacy"), QStringLiteral("assets/Incognito.webp"), &LinksProvider::privacyPolicy},
      {QStringLiteral("termsOfUse"), QStringLiteral("assets/Notes.webp"), &LinksProvider::conditions},
      {QStringLiteral("faq"), QStringLiteral("assets/Translate.webp"), &LinksProvider::faqLink},
  }};
  return list;
}

AboutTab::AboutTab(AppState &appState, LinksProvider &links, UrlOpener openUrl, QWidget *parent)
    : QScrollArea(parent),
      _appState(appState),
      _links(links),
      _openUrl(std::move(openUrl)),
      _gate(new RefreshGate([this] { refresh(); }, this)),
      _stack(new QWidget),
      _rows(new QVBoxLayout) {
  setFrameShape(QFrame::NoFrame);
  // Tab goes from tile to tile; the tab scrolls to the one that gets the focus.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  useKitScrollBar(*this);
  setWidgetResizable(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, Palette::vpnTabBackground);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  _stack->setAutoFillBackground(false);

  // The rows sit in the middle; when they are taller than the tab, the tab scrolls.
  auto *outer = new QVBoxLayout(_stack);
  outer->setContentsMargins(0, kStackSpace, 0, kStackSpace);
  outer->setSpacing(0);
  outer->addStretch(1);
  outer->addLayout(_rows);
  outer->addStretch(1);
  _rows->setSpacing(0);

  for (int i = 0; i < int(entries().size()); ++i) {
    auto *tile = new MyLabel(entries().at(i).icon, QString(), _stack);
    connect(tile, &QAbstractButton::clicked, this, [this, i] { openEntry(i); });
    _tiles.append(tile);
  }
  setWidget(_stack);
  _gate->watch(&_appState, &AppState::changed);
  refresh();
  layRows(width() >= kTwoRowWidth ? 2 : 4);
}

void AboutTab::refresh() {
  const LocaleCustom &texts = _appState.localeCustom();
  for (int i = 0; i < _tiles.size(); ++i) _tiles.at(i)->setCaption(texts.text(entries().at(i).captionKey));
}

void AboutTab::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  // The tab's own width: this also runs when the viewport narrows for a scroll bar, which must not
  // change the rows (and with them the height that called for the bar).
  layRows(width() >= kTwoRowWidth ? 2 : 4);
}

void AboutTab::layRows(int rowCount) {
  if (rowCount == _rowCount) return;
  _rowCount = rowCount;
  while (QLayoutItem *item = _rows->takeAt(0)) delete item;  // the row layouts; the tiles stay

  const QList<QList<int>> rows = rowCount == 2 ? QList<QList<int>>{{0, 1, 2, 3}, {4, 5, 6}}
                                               : QList<QList<int>>{{0, 1}, {2, 3}, {4, 5}, {6}};
  for (const QList<int> &indexes : rows) {
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    if (indexes.size() == 1) {
      // A lone tile stands in the middle at its natural width: its caption needs no wrapping there.
      MyLabel *tile = _tiles.at(indexes.first());
      setTilePolicy(tile, QSizePolicy::Maximum);
      row->addStretch(1);
      row->addWidget(tile, 0, Qt::AlignTop);
      row->addStretch(1);
    } else {
      for (const int index : indexes) {
        // An equal share of the row whatever the caption's length (a long one wraps); pictures line
        // up along the row.
        setTilePolicy(_tiles.at(index), QSizePolicy::Ignored);
        row->addWidget(_tiles.at(index), 1, Qt::AlignTop);
      }
    }
    _rows->addLayout(row);
  }
  // Tab order follows the rows, left to right.
  for (int i = 1; i < _tiles.size(); ++i) setTabOrder(_tiles.at(i - 1), _tiles.at(i));
}

void AboutTab::setTilePolicy(MyLabel *tile, QSizePolicy::Policy horizontal) {
  QSizePolicy policy = tile->sizePolicy();
  policy.setHorizontalPolicy(horizontal);
  tile->setSizePolicy(policy);
}

void AboutTab::openEntry(int index) {
  // Read now: the links may have been refreshed since the tab was built.
  const QString link = (_links.*entries().at(index).link)();
  if (_openUrl) _openUrl(QUrl(link));
}
