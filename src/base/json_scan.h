#pragma once

// Finding where things end in long stretches of JSON without reading them: 64 bytes at a time, as
// bit masks of the bytes of interest. The stored key list is tens of megabytes, and the window waits
// while its end and its keys are found; stepping a character or a quote at a time took most of that.
namespace JsonScan {

// The quote that closes a JSON text whose first character is at `from`: the first quote after an
// even run of backslashes (counted from `from`). nullptr when there is none before `end`.
const char *textEnd(const char *from, const char *end);

// For JSON held inside a JSON text (its quotes written \" and its backslashes \\, as the settings
// file holds the key list): one past the bracket that closes the object or array whose opening
// bracket is at `from`, brackets inside its texts not counted. nullptr when it does not close before
// `end`, or when the stretch holds what this does not read (a \u escape of the outer text, a bare
// quote, an escape other than \n, \r, \t outside the inner texts): the caller reads it another way.
const char *escapedBracketedEnd(const char *from, const char *end);

}  // namespace JsonScan
