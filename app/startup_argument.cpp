// The two readings of the first command-line argument.
#include "app/startup_argument.h"

QString withoutEnclosingQuotes(const QString& argument)
{
    if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"'))
        && argument.endsWith(QLatin1Char('"')))
        return argument.mid(1, argument.size() - 2);
    return argument;
}

QString trimmedStartupArgument(const QString& argument)
{
    const QString text = withoutEnclosingQuotes(argument);
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}
