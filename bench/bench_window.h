// The main window as the benchmark figures drive it: the tests' own TestViewer, shown with an
// image area of a fixed size, and a 24-megapixel photo made once per run.
#pragma once

#include <QSize>
#include <QString>

#include <memory>

#include "tests/support/test_support.h"

inline constexpr QSize kPhotoSize(6000, 4000);
inline constexpr QSize kImageArea(1800, 1000);

// A shown main window whose image area is `imageArea`, its log in a HOME of its own; its
// messages are printed.
std::unique_ptr<TestViewer> benchViewer(QSize imageArea = kImageArea);
// A benchViewer() for the whole run: released when the figures are done.
TestViewer& viewerForRun();
// Opens `path` and lets its decode finish, with nothing of the cache left to reuse (untimed
// preparation of a cold open).
void openCold(TestViewer& viewer, const QString& path);

// Writes a 6000 × 4000 JPEG at quality 90 with gradients, shapes and noise, so that it decodes
// like a photo; `seed` makes each one different.
void writePhoto(const QString& file, quint32 seed);
// Such a photo, made once per run.
QString photoPath();

// A folder of ten photos like photoPath()'s, p0.jpg to p9.jpg, made once per run. Their paths in
// order.
QStringList photoFolder();

// One window for the whole run, with the photo opened.
TestViewer& viewerWithPhoto();
