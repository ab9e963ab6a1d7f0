// The window's design values and the texts the user reads, in one place: the sizes of the
// window's parts, the gallery's font, the wheel's unit and the zoom's range; the captions of the
// menu and the dialogs, the status line's first text and every message. Texts that a function
// composes from the viewer state (the title, the status line, the gallery entries, the log lines
// and the diagnostics report) stay with that function. The tests check the same texts against
// literals of their own.
#pragma once

#include <QSize>
#include <QString>

#include "picture/fit_rule.h"
#include "picture/picture_errors.h"

// Layout, in pixels at 96 dpi; Qt scales logical pixels to the screen.
inline constexpr QSize kWindowSize { 1024, 768 }; // until the window is maximised
inline constexpr int kGalleryWidth = 120; // the gallery column's width at start
inline constexpr int kSplitterWidth = 5;
// Dragging the splitter leaves at least this much to the gallery column and to the image area.
inline constexpr int kSplitterMinSize = 30;

// The gallery entries' font.
inline const QString kGalleryFontFamily = QStringLiteral("Arial");
inline constexpr int kGalleryFontPoints = 8;

// One notch of a classic mouse wheel in Qt's angle units (eighths of a degree: 15 degrees).
inline constexpr int kWheelNotch = 120;

// Zoom factors, 1.0 = 100 %: the fit never enlarges (kFitCap, picture/fit_rule.h); a wheel step
// multiplies or divides by kWheelStepFactor within [kMinZoom, kMaxZoom].
inline constexpr double kWheelStepFactor = 1.1;
inline constexpr double kMaxZoom = 5.0;
inline constexpr double kMinZoom = 0.1;

// Menu captions.
inline const QString kFileMenuCaption = QStringLiteral("Файл");
inline const QString kOpenCaption = QStringLiteral("Открыть");
inline const QString kSaveCaption = QStringLiteral("Сохранить");
inline const QString kPropertiesCaption = QStringLiteral("Свойства");
inline const QString kExitCaption = QStringLiteral("Выход");
inline const QString kEditMenuCaption = QStringLiteral("Редактирование");
inline const QString kRotateCaption = QStringLiteral("Вращать (90° вправо)");
inline const QString kFlipCaption = QStringLiteral("Отразить (горизонтально)");
inline const QString kGrayCaption = QStringLiteral("Оттенки серого");
inline const QString kViewMenuCaption = QStringLiteral("Вид");
// The View menu's item: its design caption, and its caption while the gallery is hidden.
inline const QString kShowGalleryCaption = QStringLiteral("Показать галерею");
// Its caption while the gallery is shown (after the command has shown it again).
inline const QString kHideGalleryCaption = QStringLiteral("Скрыть галерею");
inline const QString kDebugMenuCaption = QStringLiteral("Отладка");
inline const QString kShowDebugCaption = QStringLiteral("Показать информацию");

// The image area's context menu (a right click on the picture). The full-screen item reads
// kLeaveFullScreenCaption while the window is in full screen.
inline const QString kFullScreenCaption = QStringLiteral("Во весь экран");
inline const QString kLeaveFullScreenCaption = QStringLiteral("Выйти из полноэкранного режима");
inline const QString kSlideshowCaption = QStringLiteral("Слайд-шоу");
inline const QString kZoom100Caption = QStringLiteral("Масштаб 100 %");
inline const QString kZoomFitCaption = QStringLiteral("По размеру окна");
inline const QString kCopyPictureCaption = QStringLiteral("Копировать изображение");
inline const QString kShowInFolderCaption = QStringLiteral("Открыть папку с файлом");
// The slideshow's intervals, in seconds, offered in the context menu while it runs; each item
// reads kSlideshowIntervalCaption with its number.
inline constexpr int kSlideshowIntervals[] = { 2, 4, 8, 15 };
inline constexpr int kSlideshowDefaultInterval = 4;
inline const QString kSlideshowIntervalCaption = QStringLiteral("Интервал: %1 с");

// The open and save dialogs: titles, and filters in Qt's form.
inline const QString kOpenDialogTitle = QStringLiteral("Открыть");
inline const QString kOpenDialogFilter
    = QStringLiteral("Изображения (*.bmp *.jpg *.jpeg *.png *.gif);;Все (*)");
inline const QString kSaveDialogTitle = QStringLiteral("Сохранить");
inline const QString kSaveDialogFilter
    = QStringLiteral("BMP (*.bmp);;PNG (*.png);;JPEG (*.jpg);;Все (*)");

// The status line until the first picture is shown.
inline const QString kReadyStatus = QStringLiteral("Готово");

// Message boxes: their title, and their texts.
inline const QString kMessageTitle = QStringLiteral("Лумикадр");
inline const QString kFileNotFoundMessage = QStringLiteral("Файл не найден: "); // + the path
inline const QString kErrorMessage = QStringLiteral("Ошибка: "); // + the reason
inline const QString kOutOfMemoryMessage = QStringLiteral("Ошибка: недостаточно памяти");
inline const QString kUnknownErrorMessage = QStringLiteral("Неизвестная ошибка");
inline const QString kEndOfListMessage = QStringLiteral("Конец списка");
inline const QString kRotatedMessage = QStringLiteral("✓ Повёрнуто на 90°");
inline const QString kFlippedMessage = QStringLiteral("✓ Развернуто по горизонтали");
inline const QString kGrayedMessage = QStringLiteral("✓ Преобразовано в ч/б");
inline const QString kNothingToSaveMessage = QStringLiteral("Нет изображения!");
inline const QString kSavedMessage = QStringLiteral("✓ Сохранено");
inline const QString kSaveFailedMessage = QStringLiteral("✗ Ошибка сохранения");
inline const QString kNoPropertiesMessage = QStringLiteral("Нет изображения");
inline const QString kSizeMessage = QStringLiteral("Размер: %1x%2"); // width, height

// Why a picture could not be shown, after kErrorMessage: the picture layer's texts
// (picture/picture_errors.h, included above).
// The text of the error thrown when a picture's pixels cannot be allocated (UTF-8).
inline constexpr char kNoMemoryForPictureReason[] = "недостаточно памяти для изображения";
