#pragma once
// Writes a document as HTML, with its pictures as numbered BMP files beside it, or as plain
// text. Both work from the items alone, so an unformatted document exports as well. The writer
// holds no window: the view hands it what it needs through TDVExportSource.
//
// Every file is written to a temporary file in the target's folder and renamed over the target
// only once it is complete, so a failure (a full disk, a callback that throws) leaves an
// existing file as it was and no partial file.

#include "dvlayout.h"
#include "dvpainter.h"
#include "dvstyle.h"
#include "dvview.h"

#include <QImage>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPalette;
class QWidget;

namespace textview {

class TDocView;

// Which writer is asking, for the callbacks and SavePicture; only dvsfText and dvsfHTML occur.
enum TDVSaveFormat { dvsfText, dvsfHTML, dvsfRTF, dvsfDVF };
enum : unsigned { dvsoOverrideImages = 1 }; // bits of SaveHTML's options

struct TDVExportSource {
    // A document as a view shows it: its style, background and left margin.
    static TDVExportSource Of(const TDVDocument &doc, const TDVViewState &view,
                              const QPalette *palette);

    const TDVDocument *Document = nullptr;
    const TDVStyle *Style = nullptr;
    // Resolves system colours; null means the application's palette.
    const QPalette *Palette = nullptr;
    TBackgroundStyle BackgroundStyle = bsNoBitmap;
    QImage BackgroundBitmap;
    int LeftMargin = 5;
    int FirstJumpNo = 0;

    TDocView *Sender = nullptr; // passed to the callbacks
    std::function<void(TDocView *, int id, std::string &url)> OnURLNeeded;
    std::function<void(TDocView *, const std::string &path, QWidget *saveMe, TDVSaveFormat,
                       std::string &outStr)>
        OnSaveComponentToFile;
};

// The href by which a page written to htmlFile finds file: the path from the page's folder, or
// a file URL where there is none, percent-encoded byte for byte from the file-system names, so
// a browser finds it whatever code page it reads the page in. Native paths; relative ones start
// at the current folder.
std::string RelativeFileHref(const std::string &htmlFile, const std::string &file);
// The href of a link's target for a page written to htmlFile (native), or nothing when the
// target is no file of the collection in collectionFolder (CP936, ending in '/'). Targets are
// relative to the collection's folder, as the catalog window opens them, and found there as the
// reader finds files, letter case included.
std::string CollectionLinkHref(const std::string &htmlFile, const std::string &collectionFolder,
                               const std::string &target);

class TDVExporter {
public:
    explicit TDVExporter(TDVExportSource source) : m_source(std::move(source)) {}
    virtual ~TDVExporter() = default;
    TDVExporter(const TDVExporter &) = delete;
    TDVExporter &operator=(const TDVExporter &) = delete;

    // False on any failure, an existing file then left as it was and no new one made; false
    // without creating a file when there is no style.
    bool SaveHTML(const std::string &fileName, const std::string &title,
                  const std::string &imagesPrefix, unsigned saveOptions);
    bool SaveText(const std::string &fileName, int lineWidth);

    // The next picture name in folder (a CP936 path ending in '/' or empty) that may be written.
    virtual std::string GetNextFileName(const std::string &path);
    // Writes graphic as a BMP under the next file name in path; returns that name without the
    // folder, or nothing when it could not be written (no file is left behind then).
    virtual std::optional<std::string> SavePicture(TDVSaveFormat saveFormat,
                                                   const std::string &path, const QImage &graphic);

    const TDVExportSource &Source() const { return m_source; }
    const std::string &ImagesPrefix() const { return m_imagesPrefix; }
    int ImagesCounter() const { return m_imagesCounter; }
    unsigned SaveOptions() const { return m_saveOptions; }

private:
    class Output;
    bool writeHtmlBody(Output &out, const std::string &folder, const std::string &title);
    bool writeTextBody(Output &out, const std::string &folder, int lineWidth);
    std::optional<std::string> cachedImage(const std::string &folder, const void *owner, int index,
                                           const QImage &image, QSize cell);
    QColor rgbOf(TColor color) const;
    std::string colorText(TColor color) const;
    std::string openStyle(int n) const;
    std::string closeStyle(int n) const;

    TDVExportSource m_source;
    std::string m_imagesPrefix;
    int m_imagesCounter = 0;
    unsigned m_saveOptions = 0;
    // Files written during one HTML export for images shown more than once: an image list with
    // an image index, or a missing-character graphic with index 0.
    std::map<std::pair<const void *, int>, std::string> m_imageCache;
};

} // namespace textview
