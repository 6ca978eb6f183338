#include "childapp/LargeReply.h"

#include <nlohmann/json.hpp>

#include "childapp/Base64Text.h"
#include "childapp/JsonSpans.h"
#include "childapp/PostedNames.h"
#include "common/JsonAccess.h"

namespace VelmoraBundle::childapp {

std::optional<LargeReply> MakeLargeReply(std::string& body) {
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
    if (content && content->Value.front() == '"') {
        bytes = DecodeBase64JsonString(content->Value);
    }
    if (bytes) {
        std::string rest = "{";
        for (const JsonMember& member : *inner) {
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

std::string AnnouncementText(const LargeReply& reply, const std::string& url) {
    auto announcement = nlohmann::ordered_json::parse(reply.Announcement);
    nlohmann::ordered_json parcel = {
        {"url", url}, {"length", reply.Body.Content->size()}, {"type", reply.Body.MediaType}};
    if (!reply.Member.empty()) {
        parcel["member"] = reply.Member;
    }
    announcement["parcel"] = std::move(parcel);
    return announcement.dump();
}

} // namespace VelmoraBundle::childapp
