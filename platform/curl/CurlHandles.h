#pragma once
// Owning handles for libcurl's easy handles, multi handles and header lists.
#include <curl/curl.h>

#include <memory>

namespace VelmoraBundle::curl {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Multi = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// Initialises libcurl once per process, before the first handle.
void EnsureGlobalInit();

} // namespace VelmoraBundle::curl
