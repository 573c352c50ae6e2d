#pragma once

#include <QtGlobal>

// Sizes and barrier opacities that several screens share, in logical units, named by use. A size
// only one control has stays with that control.
namespace Metrics {

// The widest a column of content grows: key cards, the no-keys panel, the settings column, the QR card.
inline constexpr int columnMaximumWidth = 600;
// The widest a dialog frame (and the location picker) grows.
inline constexpr int dialogMaximumWidth = 400;
// The height of a page's bar and of the main page's header.
inline constexpr int pageBarHeight = 76;
// The height of a title strip: a dialog's, a key card's, a settings section's.
inline constexpr int titleStripHeight = 36;
// The side of the busy spinner on a blocking veil.
inline constexpr int spinnerSide = 36;

// What lies over the window under a layer: black at these opacities.
inline constexpr qreal dialogBarrierOpacity = 0.75;  // a dialog; a click on it closes the dialog
inline constexpr qreal errorBarrierOpacity = 0.8;    // an error or a warning; deaf to clicks
inline constexpr qreal veilOpacity = 0.7;            // a blocking veil (a connection under way, a migration)
inline constexpr qreal pickerBackdropOpacity = 0.5;  // under the location picker, from the card that opens it
inline constexpr qreal pickerCoverOpacity = 0.65;    // the location picker's own veil over the whole window

}  // namespace Metrics
