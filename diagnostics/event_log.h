// The event log: one line of text per traced step, appended to a file that grows across runs.
#pragma once

#include <QString>
#include <QTime>

#include "diagnostics/regional_settings.h"

// The name of the log file inside the user's profile folder.
inline constexpr char16_t kLogFileName[] = u"image_editor.log";

// The user's profile folder, ending with the separator ("/home/ann/"): HOME, or when that is
// unset or empty the home folder of the password database; empty when neither names one.
QString profileFolder();

// profileFolder's rule: `home` (the HOME variable) when it is not empty, else `passwordHome`,
// cleaned and ending with "/"; empty when both are empty.
QString profileFolderFrom(const QString& home, const QString& passwordHome);

// "hh:mm:ss.zzz" with the regional time separator in place of ":".
QString formatLogTime(const QTime& time, const RegionalSettings& regional);

// "[" + time + "] " + message + CR LF, as UTF-8 bytes.
QByteArray logLine(const QTime& time, const QString& message, const RegionalSettings& regional);

// Opens `path` for appending (creating it), writes `line` and closes it again. Returns whether
// the line was written; never throws and never blocks. Only a regular file, or a link to one,
// is written: anything else under that name (a named pipe, a device) is skipped.
// The line goes whole or not at all: it is written with one call, and what a short write (a
// full disk) left of it is cut off again, so the file never ends inside a line or a character.
// With `firstOfRun`, a file that does not end in CR LF (a line cut short by an earlier run)
// gets a CR LF first, so that the line starts on a line of its own.
bool appendToLog(const QString& path, const QByteArray& line, bool firstOfRun = false) noexcept;
