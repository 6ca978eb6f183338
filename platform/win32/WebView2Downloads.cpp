/*
 * Shows the system's save dialog for a starting download, filled in with the engine's suggested
 * name and folder, and hands the outcome back through the event's arguments.
 */
#include "WebView2Downloads.h"

#include <commdlg.h>

#include <filesystem>
#include <string>
#include <vector>

namespace VelmoraBundle::win32 {

void AskWhereToSave(HWND owner, ICoreWebView2DownloadStartingEventArgs* download) {
    CoText suggested;
    download->get_ResultFilePath(suggested.Out());
    const std::filesystem::path path(suggested.Get());
    const std::wstring name = path.filename().wstring();
    const std::wstring folder = path.parent_path().wstring();
    // Room for the longest path the dialog gives.
    std::vector<wchar_t> chosen(32768, L'\0');
    // The copy stops one short of the buffer, so the zero that ends the text survives even an
    // overlong name.
    name.copy(chosen.data(), std::min(name.size(), chosen.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // OFN_NOCHANGEDIR because the working directory belongs to the whole process.
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (::GetSaveFileNameW(&dialog)) {
        download->put_ResultFilePath(chosen.data());
    } else {
        // The dialog returns zero on failure as well as on cancel, so both end the download.
        download->put_Cancel(TRUE);
    }
}

} // namespace VelmoraBundle::win32
