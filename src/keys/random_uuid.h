#pragma once

#include <QString>

// A random version-4 UUID in its 36-character lower-case form. Entry tags and key ids are
// identifiers, not secrets, and a parse of a large subscription makes thousands of them, so this
// draws from the process-wide generator (seeded by the system) rather than the system source.
QString randomUuid();
