#pragma once

#include "ui/kit/text_styles.h"

// The text styles of the location picker.
TextStyle searchHintStyle();    // "search..." in the empty search field
TextStyle searchTextStyle();    // what the user types there
TextStyle locationTitleStyle(); // a location's title
TextStyle locationTagsStyle();  // a location's tags line
TextStyle autoMarkStyle();      // "(auto)" on the automatic row
TextStyle pingTextStyle();      // a measured ping
TextStyle sortCaptionStyle();   // the sort buttons
