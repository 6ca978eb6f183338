#pragma once
// A host's post too large to travel on the event stream: the stream carries a small
// announcement, and the body waits as a parcel that the page fetches by its own address.
//
// A reply whose "data" holds a member "data" of Base64 text (a file's content) is kept as the
// decoded bytes, and the announcement carries the rest of "data"; any other reply is kept whole,
// as its JSON text.
#include <optional>
#include <string>

#include "childapp/SessionMessages.h"

namespace VelmoraBundle::childapp {

struct LargeReply {
    Parcel Body;
    // The announcement's JSON text without its "parcel" member: {"name", "id"?, "data"?}.
    std::string Announcement;
    std::string Member; // the member of "data" that the parcel holds; empty for the whole envelope
};

// Nothing when the body is not a JSON object, or its "name" or "id" is neither text nor a
// number. The body is taken (moved) when kept whole.
std::optional<LargeReply> MakeLargeReply(std::string& body);

// A reply posted as bytes: the envelope of its header (without the content) and the content.
// Nothing when the envelope is not a JSON object whose "data", if any, is an object, or its
// "name" or "id" is neither text nor a number.
std::optional<LargeReply> MakeBytesReply(const std::string& head, std::string bytes);

// The same reply as the message event's JSON text, the content as the host's Base64 in "data":
// for content small enough to travel on the stream.
std::optional<std::string> BytesReplyEvent(const std::string& head, std::string_view bytes);

// The announcement completed with its parcel's address: {"name", "id"?, "data"?, "parcel":
// {"url", "length", "type", "member"?}}, on one line.
std::string AnnouncementText(const LargeReply& reply, const std::string& url);

} // namespace VelmoraBundle::childapp
