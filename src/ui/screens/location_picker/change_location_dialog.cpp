/*
 * Shows the locations of the connected key's entries, with a fuzzy search box and a sort panel.
 * The constructor builds the column and binds the dialog to the connection provider and app state.
 * refresh reapplies the texts and sort checks, and closes the dialog once the connection no longer
 * matches. Typing goes through searchLocation, which scores small keys at once and sends large
 * ones to a single worker loop that keeps only the newest waiting query. Choosing a row asks the
 * provider for that location and closes the dialog.
 */
#include "ui/screens/location_picker/change_location_dialog.h"

#include "app/app_state.h"
#include "base/fuzzy_search.h"
#include "base/pattern_masks.h"
#include "engine/connection_provider.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_sort_button.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/palette.h"
#include "ui/screens/location_picker/location_list_model.h"
#include "ui/screens/location_picker/location_list_view.h"
#include "ui/screens/location_picker/location_search_box.h"
#include "ui/shell/main_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcLocationPicker, "kelmo.locations")

ChangeLocationDialog::ChangeLocationDialog(AppState &appState, ConnectionProvider &connection, VpnKeyPtr key,
                                           LocationPickerTiming timing, QWidget *parent)
    : FormDialog(kTitle, kIcon, std::make_unique<QWidget>(), true, true, QString(), parent, Height::fill),
      _appState(appState),
      _connection(connection),
      _key(std::move(key)),
      _searchRow(new QWidget),
      _searchBox(new LocationSearchBox),
      _sortToggle(new MyButtonB({kSortPicture, MyButtonB::kSmallPictureInset}, QString(), kSortToggleSize)),
      _sortPanel(new QWidget),
      _byAlphabet(new MySortButton(QString(), false)),
      _byPing(new MySortButton(QString(), false)),
      _model(new LocationListModel(this)),
      _list(nullptr) {
  // The view holds the model by reference, so it is created here, after the model from the
  // initializer list.
  _list = new LocationListView(*_model, timing);
  _model->setTexts(&_appState.localeCustom());

  auto *search = new QHBoxLayout(_searchRow);
  search->setSpacing(10);
  search->addWidget(_searchBox, 1);
  search->addWidget(_sortToggle);

  auto *sort = new QVBoxLayout(_sortPanel);
  sort->setContentsMargins(kSortPanelMargin, 0, kSortPanelMargin, kSortPanelMargin);
  sort->setSpacing(10);
  sort->addWidget(_byAlphabet);
  sort->addWidget(_byPing);
  _sortPanel->hide();

  auto *column = new QVBoxLayout(content());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_searchRow);
  column->addWidget(_sortPanel);
  column->addWidget(_list, 1);
  updateSearchMargins();

  // Tab goes search field, sort toggle, the two sort buttons, then the list; while the panel is
  // hidden its buttons take no focus and are skipped.
  setTabOrder(_searchBox->field(), _sortToggle);
  setTabOrder(_sortToggle, _byAlphabet);
  setTabOrder(_byAlphabet, _byPing);
  setTabOrder(_byPing, _list);

  ConnectionProvider &provider = _connection;
  connect(_searchBox, &LocationSearchBox::textChanged, this, &ChangeLocationDialog::searchLocation);
  connect(_sortToggle, &QAbstractButton::clicked, this, &ChangeLocationDialog::toggleSortPanel);
  // The sort choice goes to the provider; the buttons' checked marks are set from
  // provider.sortType() in refresh.
  connect(_byAlphabet, &QAbstractButton::clicked, this, [&provider] { provider.changeSortType(VlessSortType::byAlphabet); });
  connect(_byPing, &QAbstractButton::clicked, this, [&provider] { provider.changeSortType(VlessSortType::byPing); });
  connect(_list, &LocationListView::rowChosen, this, &ChangeLocationDialog::choose);
  bind(provider);
  bind(_appState);
  refresh();
}

ChangeLocationDialog::~ChangeLocationDialog() = default;

OverlayHost::Options ChangeLocationDialog::options() {
  return {Barrier{Palette::black, Metrics::pickerBackdropOpacity, false, Metrics::pickerCoverOpacity},
          Placement{QMargins(kSideMargin, kVerticalMargin, kSideMargin, kVerticalMargin), kMaximumWidth},
          std::nullopt};
}

MySortButton *ChangeLocationDialog::sortButton(VlessSortType type) const {
  return type == VlessSortType::byAlphabet ? _byAlphabet : _byPing;
}

QString ChangeLocationDialog::localized(const char *key) const {
  return _appState.localeCustom().text(QLatin1String(key));
}

bool ChangeLocationDialog::connectionEnded() const {
  const ConnectionProvider &provider = _connection;
  const VpnKeyPtr &current = provider.currentKey();
  // With no `_key`, only the state and the presence of a current key count; with one, a connection
  // that has moved to another key's id also ends the dialog.
  return provider.state() != ConnectionProviderState::connect || !current || (_key && current->id != _key->id);
}

void ChangeLocationDialog::refresh() {
  // With no connection there is nothing to choose from.
  if (connectionEnded()) {
    close();
    return;
  }
  const ConnectionProvider &provider = _connection;
  // The model takes the connection's current key, so the list and the search run over its entries.
  _model->setKey(provider.currentKey());
  header()->closeButton()->setAccessibleName(localized("close"));
  _sortToggle->setAccessibleName(localized("a11ySort"));
  _searchBox->field()->setAccessibleName(localized("a11ySearch"));
  _list->setAccessibleName(localized("a11yLocations"));
  _byAlphabet->setCaption(localized("alphabetically"));
  _byPing->setCaption(localized("byPing"));
  _byAlphabet->setChecked(provider.sortType() == VlessSortType::byAlphabet);
  _byPing->setChecked(provider.sortType() == VlessSortType::byPing);
}

void ChangeLocationDialog::searchLocation(const QString &text) {
  const quint64 search = ++_searches;  // a later keystroke makes an earlier search's answer moot
  // Drops any query still waiting for the worker, so a cleared field or an at-once search leaves
  // no older job to run after it.
  _waitingSearch.reset();
  if (text.isEmpty()) {
    _model->setSearchResults(std::nullopt);
    return;
  }
  const VpnKeyPtr key = _model->key();
  // With no key or no entries the previous results stay shown.
  if (!key || key->vlessStatics.isEmpty()) return;
  // A key of many thousand entries is searched off the UI thread, over its entries as they are now
  // (shared, not copied); so is a long query over long titles, which takes long to score. A small
  // key at once.
  if (key->vlessStatics.size() < _searchAtOnceLimit && isQuickToScore(text, key->vlessStatics)) {
    _showSearch(matchingTags(text, key->vlessStatics));
    return;
  }
  // One search at a time on the worker: keys typed meanwhile leave only the newest waiting, so quick
  // typing over a large key never keeps the processor busy with answers nobody will see.
  _waitingSearch = PendingSearch{text, key->vlessStatics, search};
  // A running loop picks up this job when its current one ends, so no second loop starts.
  if (!_isSearching) _searchOffThread();
}

static_assert(ChangeLocationDialog::kQuickScoreLength <= qsizetype(PatternMasks::kMaxLength));

// The text counts as quick only while the titles' total length stays under kSearchAtOnceCharacters
// and either the query fits kQuickScoreLength or no title goes past it.
bool ChangeLocationDialog::isQuickToScore(const QString &text, const QList<VlessStaticNew> &entries) {
  // The work grows with the titles' length: thousands of long ones (names a subscription left
  // percent-encoded) take longer than a frame even for a short query. Texts up to a machine word's
  // worth of characters are compared a word at a time; two longer ones cell by cell, hundreds of
  // times slower.
  qsizetype characters = 0;
  bool longTitles = false;
  for (const VlessStaticNew &entry : entries) {
    characters += entry.title.size();
    longTitles = longTitles || entry.title.size() > kQuickScoreLength;
  }
  return characters < kSearchAtOnceCharacters && (text.size() <= kQuickScoreLength || !longTitles);
}

// It touches no member, so the worker can run it. fuzzySearch's match indices point back into
// `entries` in the same order, and the tags come out in the result's order. On an error the answer
// is nullopt, the same value a cleared field sets.
std::optional<QStringList> ChangeLocationDialog::matchingTags(const QString &text, const QList<VlessStaticNew> &entries) {
  std::vector<std::string> titles;
  titles.reserve(size_t(entries.size()));
  for (const VlessStaticNew &entry : entries) titles.push_back(entry.title.toStdString());
  const FuzzySearchResult result = fuzzySearch(text.toStdString(), titles);
  if (result.error) {
    qCDebug(lcLocationPicker).noquote() << QStringLiteral("Search location error: ") + QString::fromStdString(*result.error);
    return std::nullopt;
  }
  QStringList tags;
  tags.reserve(qsizetype(result.matches.size()));
  for (const FuzzyMatch &match : result.matches) tags << entries[qsizetype(match.index)].tag;
  return tags;
}

QCoro::Task<> ChangeLocationDialog::_searchOffThread() {
  // After each co_await the guard tells whether the dialog was destroyed meanwhile; the loop then
  // returns without touching any member.
  QPointer<ChangeLocationDialog> self(this);
  _isSearching = true;
  while (_waitingSearch) {
    PendingSearch job = std::move(*_waitingSearch);
    _waitingSearch.reset();
    // The text and entries are moved into the job; the QList is implicitly shared with the key, so
    // the worker reads it without a copy.
    QFuture<std::optional<QStringList>> searching = QtConcurrent::run(
        [text = std::move(job.text), entries = std::move(job.entries)] { return matchingTags(text, entries); });
    std::optional<QStringList> tags = co_await searching;
    if (!self) co_return;
    // An answer shows only if no keystroke came after its query; otherwise it is dropped, and the
    // loop goes on to whatever is waiting.
    if (job.search == _searches) _showSearch(std::move(tags));
  }
  // The flag drops only once nothing is waiting, so searchLocation never starts a second loop
  // beside a running one.
  _isSearching = false;
}

void ChangeLocationDialog::_showSearch(std::optional<QStringList> tags) {
  const bool found = tags.has_value();
  _model->setSearchResults(std::move(tags));
  // New results scroll the list back to the top; a nullopt answer leaves the scroll where it was.
  if (found) _list->verticalScrollBar()->setValue(0);
}

void ChangeLocationDialog::choose(int row) {
  // A row out of range, such as -1, is ignored.
  if (row < 0 || row >= _model->rowCount()) return;
  // Not waited for: the key card shows the new location when the connection reports it.
  _connection.changeLocation(_model->tagAt(row));
  close();
}

void ChangeLocationDialog::toggleSortPanel() {
  _isSortPanelOpen = !_isSortPanelOpen;
  _sortPanel->setVisible(_isSortPanelOpen);
}

void ChangeLocationDialog::updateSearchMargins() {
  const QWidget *frame = window();
  // When the dialog is its own window, or there is none, the narrow margins apply.
  const bool wide = frame && frame != this && frame->width() > frame->height();
  const int vertical = wide ? kSearchVerticalMarginWide : kSearchVerticalMargin;
  _searchRow->layout()->setContentsMargins(kSearchSideMargin, vertical, kSearchSideMargin, vertical);
}

void ChangeLocationDialog::shown() {
  // The top window's resizes are watched, because its shape can change without the dialog's own
  // resize reaching updateSearchMargins.
  if (QWidget *frame = window(); frame && frame != this) frame->installEventFilter(this);
  updateSearchMargins();
  _list->focusActiveRow();
}

void ChangeLocationDialog::resizeEvent(QResizeEvent *event) {
  FormDialog::resizeEvent(event);
  updateSearchMargins();
}

bool ChangeLocationDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window() && event->type() == QEvent::Resize) updateSearchMargins();
  return FormDialog::eventFilter(watched, event);
}
