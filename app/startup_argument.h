// The two readings of the first command-line argument.
#pragma once

#include <QString>

// One pair of enclosing double quotes removed when the text is at least 2 characters long
// and both begins and ends with one.
QString withoutEnclosingQuotes(const QString& argument);

// The quotes removed as above, then every leading and trailing character with a code of 32 or
// less (spaces and control characters).
QString trimmedStartupArgument(const QString& argument);
