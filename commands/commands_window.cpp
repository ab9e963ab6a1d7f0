// The main window's picture commands: rotate, mirror, grey, save and properties. They act on
// the displayed picture, the copy at the current zoom that the image area shows. The long ones
// show the busy cursor while they work and keep the window painted (BusyCommand); their message
// comes after, with the normal cursor.
#include <exception>

#include "app/design.h"
#include "app/main_window.h"
#include "commands/busy_command.h"
#include "commands/pixel_kernels.h"
#include "commands/save_format.h"
#include "picture/parallel_work.h"
#include "viewer/image_area.h"

void TForm1::MenuEditRotateRightClick()
{
    if (!Image1->hasPicture())
        return;
    {
        const BusyCommand busy;
        completeWorkingCopy();
        // The displayed picture is turned as it is rendered, a band of rows at a time: it is
        // never held whole beside the turned one.
        QImage turned;
        {
            const ImageArea::DisplayedRows shown = Image1->displayedRows();
            turned = rotatedClockwise(shown.size, shown.format, shown.rows);
        }
        adoptWorkingCopy(std::move(turned));
    }
    m_prompts->showMessage(kRotatedMessage);
}

void TForm1::MenuEditFlipHorizontalClick()
{
    if (!Image1->hasPicture())
        return;
    {
        const BusyCommand busy;
        completeWorkingCopy();
        QImage mirrored = Image1->displayedPicture();
        mirrorHorizontally(mirrored);
        adoptWorkingCopy(std::move(mirrored));
    }
    m_prompts->showMessage(kFlippedMessage);
}

void TForm1::adoptWorkingCopy(QImage picture)
{
    // The transformed picture becomes the working copy; the view is fitted to it anew and
    // rendered from it, which replaces the displayed picture.
    OriginalBitmap = std::move(picture);
    CalculateFitZoom();
    Zoom = MinZoomToFit;
    DisplayZoomedImage();
}

void TForm1::MenuEditGrayscaleClick()
{
    if (!Image1->hasPicture())
        return;
    {
        const BusyCommand busy;
        completeWorkingCopy();
        // Only the view turns grey; the next render from the working copy shows colour again.
        QImage grey = Image1->displayedPicture();
        convertToGrey(grey);
        Image1->setDisplayedPicture(grey);
    }
    m_prompts->showMessage(kGrayedMessage);
}

void TForm1::MenuFileSaveClick()
{
    if (!Image1->hasPicture()) {
        m_prompts->showMessage(kNothingToSaveMessage);
        return;
    }
    const std::optional<QString> path = m_prompts->chooseSavePath(SaveDialog1);
    if (!path)
        return;
    bool saved = false;
    {
        const BusyCommand busy;
        completeWorkingCopy();
        try {
            // Where the picture is transparent, formats without alpha get it as it is shown.
            QImage picture = Image1->displayedPicture();
            const QColor background = Image1->backgroundColor();
            runBeside([&] { saved = savePicture(std::move(picture), *path, background); });
        } catch (const std::exception&) {
            // Not enough memory for the displayed picture: the save failed like any other.
        }
    }
    m_prompts->showMessage(saved ? kSavedMessage : kSaveFailedMessage);
}

void TForm1::MenuFilePropertiesClick()
{
    if (!Image1->hasPicture()) {
        m_prompts->showMessage(kNoPropertiesMessage);
        return;
    }
    const QSize size = Image1->pictureSize();
    m_prompts->showMessage(kSizeMessage.arg(size.width()).arg(size.height()));
}
