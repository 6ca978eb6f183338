#pragma once
// The child application's process: free loopback ports, starting it, waiting for its first
// answer, trusting the key it showed then, and stopping it once. Knows nothing of the host view,
// which keeps the properties (port, processId, URL, …) and forwards to this.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/BytesReplies.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Processes.h"

namespace VelmoraBundle {

class ChildProcess {
public:
    // The secret of one launch reaches the child in this environment variable, and comes back
    // with each of the host's posts in this header. The one-time code of "Bundle-Auth" is keyed
    // by the public bundle identifier, so only this tells the host's posts from another local
    // user's.
    static constexpr const char* SecretVariable = "VELMORA_BUNDLE_SECRET";
    static constexpr const char* SecretHeader = "Bundle-Secret";

    // A new secret for a launch: 256 random bits from the system's generator, as hexadecimal.
    static std::string DrawSecret();

    ChildProcess(platform::Processes& processes, platform::HttpClient& http, platform::Clock& clock);

    // A port in 1024..65000 on which a listening socket could be opened a moment ago; draws
    // until one can.
    std::int64_t GeneratePortNumber();

    // Starts the executable with the argument text ("--port=…", split at its spaces; no shell)
    // and, unless it is empty, the launch's secret in SecretVariable. Returns the process id, or
    // 0 when it could not be started.
    std::int64_t Start(const std::filesystem::path& executable, const std::string& arguments,
                       const std::string& secret = {});

    struct Answer {
        bool Answered = false;
        // For HTTPS: the pin of the key the child showed with its first answer.
        std::string PublicKeyPin;
        // The answer named "bytes" in RepliesHeader: the child takes a file's content as the
        // raw body of a reply (BytesReplyHeader) as well as the Base64 text in the JSON one.
        bool TakesBytes = false;
        // Without an answer: why, for the log ("it exited before it answered", …).
        std::string Failure;
    };
    // Polls url with HEAD (1 s time-out, certificates unchecked, the user agent sent) every
    // 250 ms until it answers 200 or more than AnswerDeadlineSeconds have passed since the start
    // of the wait, cut to whole seconds. Before each poll it waits, in 10 ms steps, for `port` to
    // take connections. A child of the last Start that has ended ends the wait at once. `yield`
    // runs after each step, before each pause and before each further poll; what it raises (a
    // cancelled loader) ends the wait.
    Answer WaitForAnswer(const std::string& url, int port, const std::string& userAgent, bool secure,
                         const std::function<void()>& yield);

    // Over HTTPS, a connection to the child accepts only the key of its first answer; with an
    // empty pin it is left as it is.
    // How long WaitForAnswer waits for the first answer.
    int AnswerDeadlineSeconds = 30;

    static void Trust(platform::HttpConnection& connection, const std::string& publicKeyPin);

    // Ends the process and what it started (politely first). Each process id is stopped once,
    // whoever asks again; a new Start allows the next stop.
    void Stop(std::int64_t processId);

private:
    platform::Processes& processes;
    platform::HttpClient& http;
    platform::Clock& clock;
    // The id stopped last; the closing protocol and a loader that started the child meanwhile
    // may both ask.
    std::atomic<std::int64_t> stopped{0};
    // The id the last Start returned, whose end WaitForAnswer watches.
    std::atomic<std::int64_t> started{0};
};

} // namespace VelmoraBundle
