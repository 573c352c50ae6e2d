#pragma once

#include "ui/dialogs/overlay_host.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct UpdateLink;
struct ViewContext;

// The dialogs the main page and its cards open, in one place.

// The error dialog with one "OK"; not waited for.
void showErrorText(ViewContext &context, const QString &text);
// The information dialog with one "OK"; completes when it closes.
QCoro::Task<> showInformText(ViewContext &context, const QString &text);
// The foreign-subscription warning: true only when the user chose to go on.
QCoro::Task<std::optional<bool>> askAlienKey(ViewContext &context);
// What traffic masking is.
void showMaskingHelp(ViewContext &context);
// The beta notice before an update to a beta build: its update button opens the update dialog.
void showBetaNotice(ViewContext &context, const UpdateLink &link);
// The update dialog for `link`.
void openUpdateDialog(ViewContext &context, const UpdateLink &link);
// The warning of a forbidden build, which cannot be dismissed, on a layer with `options`; its update
// button opens the update dialog over it for the offer's first link.
OverlayLayer *openForbiddenWarning(ViewContext &context, OverlayHost::Options options);
