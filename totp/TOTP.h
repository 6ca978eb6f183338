#pragma once
// Time-based one-time passwords (RFC 6238 over RFC 4226): HMAC-SHA1, 30-second steps, 6 digits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace VelmoraBundle {

class TOTP {
public:
    using Moment = std::chrono::system_clock::time_point;
    using ClockFunction = std::function<Moment()>;

    // Raises std::invalid_argument("Invalid TOTP Secret supplied.") for an empty secret.
    explicit TOTP(const std::string& secret);

    // The shared secret; its UTF-8 bytes are the HMAC key. Assigning it performs no check.
    std::string Secret;

    static std::string Base32Encode(const std::vector<std::uint8_t>& bytes);
    // The code for a moment, 0 to 999999. Any precision of system_clock time point is taken, so
    // that moments beyond the nanosecond clock's range (after 2262) can be given in seconds.
    template <class Duration>
    std::uint64_t Generate(std::chrono::time_point<std::chrono::system_clock, Duration> moment) const {
        using Step = std::chrono::duration<std::int64_t, std::ratio<30>>;
        return generateForStep(std::chrono::floor<Step>(moment.time_since_epoch()).count());
    }
    // Six random decimal digits each, drawn from a cryptographically secure source.
    std::vector<std::int64_t> GenerateBackupCodes(std::int64_t count) const;
    // A width x height QR code of ToURI(first, second), black on white; no picture when the text
    // cannot be encoded or its code needs more pixels than that.
    std::optional<platform::Image> ToQRCode(const std::string& first, const std::string& second, int width,
                                            int height) const;
    std::string ToURI(const std::string& first, const std::string& second) const;
    // Whether the code matches the current moment within one step either way.
    bool Verify(std::uint64_t code) const;

    // The clock Verify reads; tests replace it.
    void SetClock(ClockFunction clock) { this->clock = std::move(clock); }

private:
    // The code for the step counter (moments since 1970 in whole 30-second steps, rounded down).
    std::uint64_t generateForStep(std::int64_t step) const;

    ClockFunction clock;
};

} // namespace VelmoraBundle
