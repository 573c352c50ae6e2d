#pragma once

#include <QColor>

// Every colour of the interface, named by what it paints. Screens take their colours from here.
namespace Palette {

// Panels, cards and buttons.
inline constexpr QColor face{0xC3, 0xC3, 0xC3};
// Title bars of dialogs and pages.
inline constexpr QColor titleBar{0x02, 0x00, 0x7F};
// A measured ping: its picture and its text.
inline constexpr QColor pingMeasured{0x02, 0x00, 0x7F};
// The VPN tab's background.
inline constexpr QColor vpnTabBackground{0x00, 0x4A, 0xAD};
// The ground of the full-window pages (settings, the QR hand-over).
inline constexpr QColor pageBackground{0x00, 0x4A, 0xAD};
// Every busy spinner.
inline constexpr QColor spinner{0x00, 0x4A, 0xAD};

// The bevel: light edges (outer, inner) and dark edges (inner, outer).
inline constexpr QColor bevelLightOuter{0xFF, 0xFF, 0xFF};
inline constexpr QColor bevelLightInner{0xB1, 0xB1, 0xB1};
inline constexpr QColor bevelDarkInner{0x7E, 0x7E, 0x7E};
inline constexpr QColor bevelDarkOuter{0x00, 0x00, 0x00};
inline constexpr QColor scrollThumb{0x7E, 0x7E, 0x7E};
inline constexpr QColor versionLabel{0x7E, 0x7E, 0x7E};

// The face of a highlighted button: the update button, the selected sort button.
inline constexpr QColor highlightedFace{0x00, 0xFF, 0x00};

// Connection status: connected and the connectivity probe passes; connected but the probe fails;
// not connected.
inline constexpr QColor statusConnected{0x2F, 0xFF, 0x82};
inline constexpr QColor statusProbeFailed{0xFF, 0xBB, 0x00};
inline constexpr QColor statusDisconnected{0xFF, 0x00, 0x00};

// The key editor: the status of the key in the field (valid, not valid), a field's hint and the
// hint that asks for a missing entry, and the ground of a text field.
inline constexpr QColor keyValid{0x00, 0xBC, 0x4B};
inline constexpr QColor keyInvalid{0xFF, 0x00, 0x00};
inline constexpr QColor fieldHint{0x7E, 0x7E, 0x7E};
inline constexpr QColor fieldRequired{0xFF, 0x00, 0x00};
inline constexpr QColor fieldGround{0xFF, 0xFF, 0xFF};

// The globe placeholder shown for a missing flag.
inline constexpr QColor globePlaceholder{0x00, 0x85, 0x82};

// Hint text and the search field's magnifying glass.
inline constexpr QColor hintText{0x9B, 0x9B, 0x9B};
inline constexpr QColor magnifyingGlass{0x9B, 0x9B, 0x9B};
// The inactive bars of the ping animation, and the bars of an entry that did not answer.
inline constexpr QColor pingBarInactive{0x73, 0x73, 0x73};
// Body text of the toolkit's default theme; the location tags show it at 60 % opacity.
inline constexpr QColor bodyText{0x1D, 0x1B, 0x20};

// Plain black and white text, the focus frame, the QR code's modules.
inline constexpr QColor black{0x00, 0x00, 0x00};
inline constexpr QColor white{0xFF, 0xFF, 0xFF};
inline constexpr QColor focusFrame{0x00, 0x00, 0x00};
inline constexpr QColor qrModule{0x00, 0x00, 0x00};

// The checkerboard of a selected tab button.
inline constexpr QColor chessLight{0xFF, 0xFF, 0xFF};
inline constexpr QColor chessDark{0xC3, 0xC3, 0xC3};

}  // namespace Palette
