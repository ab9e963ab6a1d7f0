// Reading the regional separators and writing numbers with them.
#include "diagnostics/regional_settings.h"

#include <QLocale>

RegionalSettings RegionalSettings::fromSystem()
{
    const QLocale locale = QLocale::system();
    RegionalSettings settings;
    settings.decimalSeparator = locale.decimalPoint();

    // The time separator is the first character between the hour and minute fields of the
    // locale's short time format ("HH:mm", "H.mm", ...).
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (hour >= 0) {
        for (qsizetype i = hour; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('m'))
                break;
            if (!c.isLetter() && !c.isSpace()) {
                settings.timeSeparator = QString(c);
                break;
            }
        }
    }
    if (settings.decimalSeparator.isEmpty())
        settings.decimalSeparator = QStringLiteral(".");
    return settings;
}

QString formatFixed(double value, int decimals, const RegionalSettings& regional)
{
    QString text = QString::number(value, 'f', decimals);
    if (decimals > 0)
        text.replace(text.size() - decimals - 1, 1, regional.decimalSeparator);
    return text;
}

QString formatPercent(double factor, const RegionalSettings& regional)
{
    return formatFixed(factor * 100.0, 1, regional) + QLatin1Char('%');
}
