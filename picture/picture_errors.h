// Why a picture could not be read: the short Russian reasons the picture layer gives, which the
// window shows after "Ошибка: ".
#pragma once

#include <QString>

inline const QString kCannotOpenReason = QStringLiteral("не удалось открыть файл");
inline const QString kEmptyFileReason = QStringLiteral("файл пуст");
inline const QString kUnsupportedReason = QStringLiteral("неподдерживаемый формат");
inline const QString kDamagedReason = QStringLiteral("файл повреждён");
inline const QString kTooBigReason = QStringLiteral("изображение слишком большое");
