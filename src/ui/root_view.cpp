#include "ui/root_view.h"

#include "ui/main_page.h"
#include "ui/main_window.h"
#include "ui/refresh_gate.h"

RootView::RootView(ViewContext &context, std::unique_ptr<QWidget> aboutTab, QObject *parent)
    : QObject(parent), _context(context), _gate(new RefreshGate([this] { refresh(); }, this)) {
  auto page = std::make_unique<MainPage>(_context, std::move(aboutTab));
  _mainPage = page.get();
  _context.window.setHome(std::move(page));
}

RootView::~RootView() = default;

MainPage *RootView::mainPage() const { return _mainPage; }

QString RootView::blockingText() const { return {}; }

void RootView::refresh() {}
