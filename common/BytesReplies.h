#pragma once
// A reply that carries a file's content as its raw body rather than as Base64 text inside the JSON
// envelope: a quarter less to send, and no coding on either side. The host uses it only with a
// child that announces it; the JSON envelope stays the form every child takes.
#include <cstddef>
#include <string_view>

#include "common/TextCompare.h"

namespace VelmoraBundle {

// In each of the child's answers: a list of forms it takes beyond the JSON envelope.
inline constexpr const char* RepliesHeader = "Bundle-Replies";
inline constexpr std::string_view BytesForm = "bytes";
// In a reply posted as bytes: the envelope {"name", "data", "id"?} without the content, which is
// the body (application/octet-stream) and belongs in "data" as its member "data".
inline constexpr const char* BytesReplyHeader = "Bundle-Reply";
inline constexpr const char* BytesReplyType = "application/octet-stream";
// A longer envelope (a path of thousands of characters) goes as JSON: header lines this long are
// taken by every server.
inline constexpr std::size_t LargestBytesReplyHead = 8000;

// Whether the child's list (forms separated by commas, blanks allowed) names the bytes form.
inline bool RepliesTakeBytes(std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view form = list.substr(0, comma);
        while (!form.empty() && (form.front() == ' ' || form.front() == '\t')) {
            form.remove_prefix(1);
        }
        while (!form.empty() && (form.back() == ' ' || form.back() == '\t')) {
            form.remove_suffix(1);
        }
        if (EqualIgnoringCase(form, BytesForm)) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

} // namespace VelmoraBundle
