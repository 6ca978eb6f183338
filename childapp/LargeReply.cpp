/*
 * Splits a reply into a small JSON announcement and a shared body. MakeLargeReply works on spans
 * of the JSON text, so Base64 content is decoded without first building the whole document.
 * MakeBytesReply and BytesReplyEvent share one envelope check, then either keep the bytes as the
 * parcel or put them back as Base64. AnnouncementText adds the address as a separate, later step.
 */
#include "childapp/LargeReply.h"

#include <nlohmann/json.hpp>

#include "childapp/Base64Text.h"
#include "childapp/JsonSpans.h"
#include "childapp/PostedNames.h"
#include "common/Base64.h"
#include "common/JsonAccess.h"

namespace VelmoraBundle::childapp {

std::optional<LargeReply> MakeLargeReply(std::string& body) {
    // These members, and those of inner below, are views into body, so body may be moved only
    // after their last use. The branch that keeps decoded bytes leaves it untouched.
    const auto members = ObjectMembers(body);
    if (!members) {
        return std::nullopt;
    }
    nlohmann::ordered_json announcement = nlohmann::ordered_json::object();
    for (const char* key : {"name", "id"}) {
        if (const JsonMember* member = FindMember(*members, key)) {
            Json value = json::Parse(member->Value);
            if (!IsPlainName(value)) {
                return std::nullopt;
            }
            announcement[key] = std::move(value);
        }
    }

    LargeReply reply;
    const JsonMember* data = FindMember(*members, "data");
    const auto inner = data ? ObjectMembers(data->Value) : std::nullopt;
    const JsonMember* content = inner ? FindMember(*inner, "data") : nullptr;
    std::optional<std::string> bytes;
    // front() has a character to read, since the scanner accepts no empty value. Content that is
    // not a string leaves bytes unset, and the reply is kept whole.
    if (content && content->Value.front() == '"') {
        bytes = DecodeBase64JsonString(content->Value);
    }
    if (bytes) {
        std::string rest = "{";
        for (const JsonMember& member : *inner) {
            // FindMember chose the last "data"; the name test drops earlier ones too. From
            // {"data":"x","size":3,"data":"QUJD"} only {"size":3} remains.
            if (&member != content && member.Key != "data") {
                if (rest.size() > 1) {
                    rest += ',';
                }
                rest += nlohmann::json(member.Key).dump() + ":" + std::string(member.Value);
            }
        }
        rest += '}';
        announcement["data"] = nlohmann::ordered_json::parse(rest);
        reply.Member = "data";
        reply.Body = {std::make_shared<const std::string>(std::move(*bytes)), "application/octet-stream"};
    } else {
        reply.Body = {std::make_shared<const std::string>(std::move(body)), "application/json"};
    }
    reply.Announcement = announcement.dump();
    return reply;
}

namespace {

// The envelope of a reply posted as bytes, checked as a posted JSON body is.
std::optional<Json> bytesEnvelope(const std::string& head) {
    Json envelope;
    try {
        // Parsed as any post is, within the host's depth bound.
        envelope = json::Parse(head);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    if (!envelope.is_object() || !HasPlainNames(envelope)) {
        return std::nullopt;
    }
    // A missing "data" becomes an empty object, so both callers can reach into it without a check.
    if (!envelope.contains("data")) {
        envelope["data"] = Json::object();
    }
    if (!envelope["data"].is_object()) {
        return std::nullopt;
    }
    return envelope;
}

} // namespace

std::optional<LargeReply> MakeBytesReply(const std::string& head, std::string bytes) {
    auto envelope = bytesEnvelope(head);
    if (!envelope) {
        return std::nullopt;
    }
    envelope->at("data").erase("data");
    LargeReply reply;
    reply.Member = "data";
    reply.Body = {std::make_shared<const std::string>(std::move(bytes)), "application/octet-stream"};
    reply.Announcement = envelope->dump();
    return reply;
}

std::optional<std::string> BytesReplyEvent(const std::string& head, std::string_view bytes) {
    auto envelope = bytesEnvelope(head);
    if (!envelope) {
        return std::nullopt;
    }
    // Replaces any "data" that the header itself carried inside its "data".
    envelope->at("data")["data"] = Base64Encode(bytes, 76);
    return envelope->dump();
}

std::string AnnouncementText(const LargeReply& reply, const std::string& url) {
    auto announcement = nlohmann::ordered_json::parse(reply.Announcement);
    // The length counts the body as kept: content sent as "QUJD" is stored as three bytes and
    // announced as 3.
    nlohmann::ordered_json parcel = {
        {"url", url}, {"length", reply.Body.Content->size()}, {"type", reply.Body.MediaType}};
    if (!reply.Member.empty()) {
        parcel["member"] = reply.Member;
    }
    announcement["parcel"] = std::move(parcel);
    return announcement.dump();
}

} // namespace VelmoraBundle::childapp
