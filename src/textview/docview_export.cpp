// Export of the document to HTML and plain text: the view hands its document and appearance to the
// widget-free writers.
#include "docview.h"
#include "dvexport.h"

namespace textview {
namespace {

TDVExportSource exportSource(TDocView &v) {
    TDVExportSource s = TDVExportSource::Of(v.Document(), v.ViewState(), &v.palette());
    s.FirstJumpNo = v.FirstJumpNo;
    s.Sender = &v;
    s.OnURLNeeded = v.OnURLNeeded;
    s.OnSaveComponentToFile = v.OnSaveComponentToFile;
    return s;
}

} // namespace

bool TDocView::SaveHTML(const std::string &fileName, const std::string &title,
                        const std::string &imagesPrefix, unsigned options) {
    return TDVExporter(exportSource(*this)).SaveHTML(fileName, title, imagesPrefix, options);
}

bool TDocView::SaveText(const std::string &fileName, int lineWidth) {
    return TDVExporter(exportSource(*this)).SaveText(fileName, lineWidth);
}

} // namespace textview
