#pragma once
// A download of the page asks where to save with the save dialog, the suggested name filled in;
// nothing is written anywhere the person did not choose. The engine's own download bubble shows
// its progress.
#include "WebView2Api.h"

namespace VelmoraBundle::win32 {

// Sets the download's file, or cancels it when the person chose none.
void AskWhereToSave(HWND owner, ICoreWebView2DownloadStartingEventArgs* download);

} // namespace VelmoraBundle::win32
