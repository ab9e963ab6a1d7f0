// The main window's opening of a picture, the one road by which a picture becomes the current
// one, and the decoding of its neighbours ahead.
#include <QFileInfo>

#include <stdexcept>
#include <utility>

#include "app/design.h"
#include "app/launch_trace.h"
#include "app/main_window.h"
#include "folder/folder_list.h"
#include "folder/path_parts.h"
#include "picture/picture_cache.h"
#include "viewer/image_area.h"

namespace {

// A picture that could not be read; its text is shown after "Ошибка: ".
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const QString& reason)
        : std::runtime_error(reason.toStdString())
    {
    }
};

} // namespace

void TForm1::MenuFileOpenClick()
{
    if (const std::optional<QString> path = m_prompts->chooseOpenPath(OpenDialog1))
        LoadImageFromFile(*path);
}

void TForm1::LoadImageFromFile(const QString& requested)
{
    // A copy: callers pass entries of FileList or of the gallery, which this routine rebuilds.
    const QString path = requested; // NOLINT(performance-unnecessary-copy-initialization)
    DebugLog(QStringLiteral("LoadImageFromFile: ") + path);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        m_prompts->showMessage(kFileNotFoundMessage + path);
        return;
    }

    if (!FileList)
        FileList.emplace();
    const QString folder = folderText(path);
    if (folder != GalleryFolder) {
        FileList->clear();
        CurrentIndex = -1;
        *FileList = listPictureFolder(folder);
    }
    if (const qsizetype found = FileList->indexOf(path); found >= 0)
        CurrentIndex = qint32(found);

    try {
        m_pictures->setViewBound(Image1->availableSize());
        LoadedPicture loaded = m_pictures->open(path);
        markLaunch("picture decoded");
        if (loaded.image.isNull())
            throw PictureError(loaded.error);
        OriginalBitmap = std::move(loaded.image);
        Image1->prepareWorkingCopy(OriginalBitmap, loaded.half, loaded.preview);
        CurrentFile = path;
        CalculateFitZoom();
        Zoom = MinZoomToFit;
        ++ViewedCount;
        UpdateFormCaption();
        DisplayZoomedImage();
        BuildThumbnailGallery();
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        DebugLog(QStringLiteral("ОШИБКА LoadImageFromFile: ") + message);
        m_prompts->showMessage(kErrorMessage + message);
    }
    schedulePreload();
}

void TForm1::schedulePreload()
{
    m_preloadAfterStep = m_preloadAfterStep || m_stepping;
    if (m_preloadScheduled)
        return;
    m_preloadScheduled = true;
    // Queued: the decodes ahead start once the picture is painted, not while it is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_preloadScheduled = false;
            preloadNeighbours(std::exchange(m_preloadAfterStep, false));
        },
        Qt::QueuedConnection);
}

void TForm1::preloadNeighbours(bool afterStep)
{
    QStringList wanted;
    const auto neighbour = [this](int offset) {
        const qsizetype index = qsizetype(CurrentIndex) + offset;
        return CurrentIndex >= 0 && FileList && index >= 0 && index < FileList->size()
            ? FileList->at(index)
            : QString();
    };
    const QString ahead = neighbour(m_travel);
    const QString behind = neighbour(-m_travel);
    // While the user steps, and while this picture is on screen from its preview (which already
    // shows it at its fitted size), the next picture comes before the rest of this one's decode.
    const bool aheadFirst = afterStep || !m_pictures->isComplete(OriginalBitmap);
    if (aheadFirst && !ahead.isEmpty())
        wanted.append(ahead);
    if (!CurrentFile.isEmpty())
        wanted.append(CurrentFile);
    if (!aheadFirst && !ahead.isEmpty())
        wanted.append(ahead);
    if (!behind.isEmpty())
        wanted.append(behind);
    m_pictures->preload(wanted);
}

void TForm1::completeWorkingCopy()
{
    if (OriginalBitmap.isNull())
        return;
    const QImage half = m_pictures->complete(OriginalBitmap);
    Image1->completeWorkingCopy(OriginalBitmap, half);
}
