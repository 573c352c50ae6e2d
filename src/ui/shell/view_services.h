#pragma once

#include "base/program_paths.h"
#include "keys/vpn_key_new.h"
#include "ui/screens/diagnostics/diagnostics_screen.h"
#include "ui/screens/key_card/key_card_new.h"
#include "ui/screens/key_editor/key_page_new.h"
#include "ui/screens/location_picker/location_animation.h"
#include "ui/screens/qr/qr_adding_key_screen.h"
#include "ui/shell/url_opener.h"

// Every period and time limit of the screens; the product's by default, shorter in tests.
struct ScreenTimings {
  KeyCardTiming keyCard;
  KeyPageTiming keyEditor;
  QrAddingKeyTiming qr;
  LocationPickerTiming picker;
  DiagnosticsTiming diagnostics;
  // How long the main page's tabs take to slide from one to the other.
  std::chrono::milliseconds tabSlide{300};
};

// What the screens use besides the state holders: where the program's files are, how a link is
// opened, how keys are extracted, and the timings.
struct ViewServices {
  ProgramPaths paths;  // the cores; where the update installer goes
  UrlOpener openUrl;
  VpnKeyNew::ExtractOptions extract;
  ScreenTimings timings;
};
