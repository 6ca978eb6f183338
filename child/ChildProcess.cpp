#include "child/ChildProcess.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/Errors.h"

namespace VelmoraBundle {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t portLowest = 1024;
constexpr std::int64_t portHighest = 65000;
constexpr int pollTimeoutSeconds = 1;
constexpr auto pollPause = 250ms;
// While the child's port takes no connections yet, it is checked again this often.
constexpr auto listenStep = 10ms;

double secondsSince1970(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

} // namespace

ChildProcess::ChildProcess(platform::Processes& processes, platform::HttpClient& http, platform::Clock& clock)
    : processes(processes), http(http), clock(clock) {}

std::int64_t ChildProcess::GeneratePortNumber() {
    // Unbounded: a busy port only means another draw.
    while (true) {
        const std::int64_t candidate = processes.RandomInteger(portLowest, portHighest);
        if (processes.CanListen(static_cast<int>(candidate))) {
            return candidate;
        }
    }
}

std::string ChildProcess::DrawSecret() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("The random-number generator failed.");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return text;
}

std::int64_t ChildProcess::Start(const std::filesystem::path& executable, const std::string& arguments,
                                 const std::string& secret) {
    // The argument text is ours ("--port=…"), so splitting at spaces is exact; no shell is involved.
    std::vector<std::string> argumentList;
    std::size_t begin = 0;
    while (begin <= arguments.size()) {
        const std::size_t end = std::min(arguments.find(' ', begin), arguments.size());
        if (end > begin) {
            argumentList.push_back(arguments.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    stopped = 0; // a new child, not yet stopped
    std::vector<std::string> environment;
    if (!secret.empty()) {
        environment.push_back(std::string(SecretVariable) + "=" + secret);
    }
    started = processes.Start(executable, argumentList, environment);
    return started;
}

ChildProcess::Answer ChildProcess::WaitForAnswer(const std::string& url, int port,
                                                 const std::string& userAgent, bool secure,
                                                 const std::function<void()>& yield) {
    // Cut to whole seconds, so the deadline falls between AnswerDeadlineSeconds - 1 and
    // AnswerDeadlineSeconds into the wait.
    const double waitStart = std::trunc(secondsSince1970(clock.Now()));
    const auto pastDeadline = [&] {
        return secondsSince1970(clock.Now()) - waitStart > AnswerDeadlineSeconds;
    };
    const std::int64_t child = started;
    // A child that has ended answers no more: there is nothing left to wait for.
    const auto childEnded = [&] { return child != 0 && processes.Ended(child); };
    Answer answer;
    int lastStatus = 0;
    while (true) {
        // A child that does not listen yet would only fail the poll and cost a pause; its port is
        // watched in short steps instead, under the same deadline.
        while (!processes.Accepts(port) && !pastDeadline() && !childEnded()) {
            clock.Sleep(listenStep);
            yield();
        }
        try {
            auto connection = http.CreateConnection();
            connection->SetRequestHeader("User-Agent", userAgent);
            // The child's HTTPS certificate is made at its start; nothing could vouch for it.
            connection->SetCertificateValidation(false);
            connection->Send("HEAD", url, pollTimeoutSeconds);
            lastStatus = connection->HTTPStatusCode();
            answer.Answered = lastStatus == 200;
            answer.TakesBytes =
                answer.Answered && RepliesTakeBytes(connection->ResponseHeader(RepliesHeader));
            if (answer.Answered && secure) {
                // The child has only just made its certificate; from here on the host talks to
                // the server that showed this key and to no other.
                answer.PublicKeyPin = connection->PeerPublicKeyPin();
            }
        } catch (const NetworkError&) {
            // Not listening yet, or too slow: no answer.
        }
        const bool ended = !answer.Answered && childEnded();
        if (ended || pastDeadline()) {
            if (!answer.Answered) {
                answer.Failure =
                    ended ? "it exited before it answered"
                    : lastStatus != 0
                        ? "it answered only with status " + std::to_string(lastStatus)
                        : "it did not answer within " + std::to_string(AnswerDeadlineSeconds) + " seconds";
            }
            return answer;
        }
        // A host that closes meanwhile stops the poll here, not after the pause.
        yield();
        clock.Sleep(pollPause);
        if (answer.Answered) {
            return answer;
        }
        yield();
    }
}

void ChildProcess::Trust(platform::HttpConnection& connection, const std::string& publicKeyPin) {
    if (!publicKeyPin.empty()) {
        connection.SetPinnedPublicKey(publicKeyPin);
    }
}

void ChildProcess::Stop(std::int64_t processId) {
    if (processId == 0 || stopped.exchange(processId) == processId) {
        return;
    }
    // Stopping ends the child and its descendants only, never other processes of the same name.
    processes.Stop(processId);
}

} // namespace VelmoraBundle
