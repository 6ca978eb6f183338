#pragma once
// The data of a message to the page from the body the host posts for it: the envelope
// {"name": …, "data": …} as sendMessageBody gets it, still without its closing brace.
#include <string>

#include "platform/Json.h"

namespace VelmoraBundle::test {

inline Json MessageBodyData(std::string body) {
    body += '}';
    return Json::parse(body).at("data");
}

} // namespace VelmoraBundle::test
