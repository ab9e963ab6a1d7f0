// The user's regional settings that the viewer's texts depend on, read once at start.
#pragma once

#include <QString>

struct RegionalSettings {
    QString decimalSeparator = QStringLiteral(".");
    QString timeSeparator = QStringLiteral(":");

    // Reads the separators of the system locale (LC_NUMERIC / LC_TIME on Linux).
    static RegionalSettings fromSystem();
};

// A value written with a fixed number of decimals, rounded, at least one integer digit, the
// regional decimal separator and no digit grouping: the patterns "0.00" (decimals = 2) and,
// followed by a literal "%", "0.0%" (decimals = 1).
QString formatFixed(double value, int decimals, const RegionalSettings& regional);

// `percentFactor` × 100 written with the "0.0%" pattern: 0.473 gives "47.3%".
QString formatPercent(double factor, const RegionalSettings& regional);
