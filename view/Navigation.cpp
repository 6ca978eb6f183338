// The viewer's navigation: it stays on the application's pages and reports fragment changes.
#include <algorithm>
#include <cctype>

#include "common/UrlOrigin.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // std::equal reads b for the whole length of a, so the sizes must match first.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

bool View::onViewerCancelLoad(platform::HtmlViewer&, const std::string& url) {
    // Returning true cancels the load, so a URL outside the application goes only to LinkPressed
    // and leaves mLastHashtag alone.
    if (!BelongsToApplication(ApplicationFolderURL(URL), url)) {
        LinkPressed(url);
        return true;
    }
    const auto hash = url.find('#');
    if (hash == std::string::npos || hash == 0) {
        return false;
    }
    // A second # ends the fragment: in "page#a#b" hash is 4 and next is 6, so one character, "a",
    // is taken.
    const auto next = url.find('#', hash + 1);
    const std::string fragment =
        url.substr(hash + 1, next == std::string::npos ? std::string::npos : next - hash - 1);
    if (!equalIgnoringCase(fragment, mLastHashtag)) {
        // Stored before the call, so LastHashtag() already gives the new fragment inside
        // HashtagChanged.
        mLastHashtag = fragment;
        HashtagChanged(fragment);
    }
    return false;
}

void View::onViewerDocumentComplete(platform::HtmlViewer&, const std::string&) {
    window->Show(nullptr);
    Ready();
}

void View::onViewerTitleChanged(platform::HtmlViewer&, const std::string& title) {
    window->SetTitle(title);
}

} // namespace VelmoraBundle
