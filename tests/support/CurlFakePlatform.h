#pragma once
// The fake platform with the real libcurl client: the core's network steps against real servers,
// everything else scripted.
#include "platform/curl/CurlHttpClient.h"
#include "tests/support/FakeBackedPlatform.h"

namespace VelmoraBundle::test {

class CurlFakePlatform final : public FakeBackedPlatform {
public:
    using FakeBackedPlatform::FakeBackedPlatform;

    platform::HttpClient& Http() override { return Curl; }

    curl::CurlHttpClient Curl;
};

} // namespace VelmoraBundle::test
