// velmorabundle-sign: makes the publisher's key pair and signs update downloads.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child/UpdateSignature.h"
#include "tools/sign/SigningKey.h"

namespace {

using namespace VelmoraBundle;

const char* const usageText = R"(Usage:
  velmorabundle-sign keygen [--key KEY.pem]
      Makes a new Ed25519 key pair. Prints the private key (PEM) and then, on a line of its
      own, the public key (Base64 of its 32 bytes) for the project's UpdatePublicKey. With
      --key the private key goes into that new file (readable by its owner only) instead,
      and only the public key is printed.
  velmorabundle-sign sign FILE --key KEY.pem --role child|host --version N [--legacy-signature]
      Writes FILE.release: the release statement (role, version, size and SHA-256 of FILE),
      signed with Ed25519. Upload it beside FILE. The version is the one the manifest
      announces for FILE: the child's "version", or the host's build number. With
      --legacy-signature also FILE.sig, the bare signature of FILE's bytes that hosts from
      before release statements check, so that they can still move to a current host;
      it says nothing of role or version, so stop publishing it once they have.
  velmorabundle-sign verify FILE --public-key KEY [--signature SIG] [--role R] [--version N]
      Checks FILE against FILE.release (or SIG) as the host does and prints what the statement
      says; status 1 when it does not match (or names another role or version).
  velmorabundle-sign public-key --key KEY.pem
      Prints the public key that belongs to the private key.
Keep KEY.pem secret and out of the repository: whoever holds it can sign updates.)";

// Thrown for a wrong command line; main answers it with the usage text and status 2, while other
// exceptions give status 1 without the usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command's arguments: positional ones in order, "--name VALUE" and "--name=VALUE" by name.
struct Arguments {
    std::vector<std::string> Positional;
    // Names are stored without the leading dashes. A repeated option keeps its last value, and the
    // switch is present with the value "on".
    std::map<std::string, std::string> Options;

    // For options a command cannot do without: an empty value, as in "--key=", counts as missing.
    std::string option(const std::string& name) const {
        const auto found = Options.find(name);
        if (found == Options.end() || found->second.empty()) {
            throw UsageError("--" + name + " is missing.");
        }
        return found->second;
    }
    // Unlike option, this passes an empty value on as present, so "--role=" in verify is compared
    // with the statement's role and not skipped.
    std::optional<std::string> optional(const std::string& name) const {
        const auto found = Options.find(name);
        return found == Options.end() ? std::nullopt : std::optional(found->second);
    }
};

// The one option without a value.
const std::string switchName = "legacy-signature";

// Walks the words once and sorts them into positional arguments and options, accepting only the
// option names in known. The positional count is checked at the end, so files and options can come
// in any order.
Arguments parse(const std::vector<std::string>& words, const std::vector<std::string>& known,
                std::size_t positionalCount) {
    Arguments arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) {
            arguments.Positional.push_back(word);
            continue;
        }
        const auto equals = word.find('=');
        // For "--version=7" the equals sign is at 9, so the name is the 7 characters from index 2,
        // "version"; without an equals sign the name runs to the end of the word.
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw UsageError("Unknown option " + word + ".");
        }
        // The switch is handled before the value forms, or it would swallow the next word: "sign
        // --legacy-signature app.bin" would lose its file.
        if (name == switchName) {
            if (equals != std::string::npos) {
                throw UsageError(word.substr(0, equals) + " takes no value.");
            }
            arguments.Options[name] = "on";
        } else if (equals != std::string::npos) {
            arguments.Options[name] = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // Advancing i here keeps the loop from reading the value again as an argument.
            arguments.Options[name] = words[++i];
        } else {
            throw UsageError(word + " needs a value.");
        }
    }
    if (arguments.Positional.size() != positionalCount) {
        throw UsageError(positionalCount == 0 ? "This command takes no file." : "Name exactly one file.");
    }
    return arguments;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("Unable to read " + file.string() + ".");
    }
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// stoll stops at the first character it cannot use, so used is compared with the whole length:
// "12x" gives 12 with used at 2 of 3 characters and is refused. A failure or overflow resets used
// to 0, which differs from the length of non-empty text; empty text needs its own check.
std::int64_t versionNumber(const std::string& text) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty()) {
        throw UsageError("--version is a whole number.");
    }
    return value;
}

// Writes the text into the file and names it on standard output.
void writeText(const std::filesystem::path& file, const std::string& text) {
    // A failed open, write or final flush leaves the stream in a failed state, so the one check
    // after close covers all three. An existing file is replaced.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
    stream.close();
    if (!stream) {
        throw std::runtime_error("Unable to write " + file.string() + ".");
    }
    std::cout << file.string() << std::endl;
}

int keygen(const Arguments& arguments) {
    const auto key = sign::SigningKey::Generate();
    // With a file, the private key is stored before the public key is printed. WritePrivateFile
    // throws when the file exists, so no public key appears for a private key that was not kept.
    if (const auto file = arguments.optional("key")) {
        sign::WritePrivateFile(*file, key.PrivatePem());
    } else {
        std::cout << key.PrivatePem();
    }
    std::cout << key.PublicKey() << std::endl;
    return 0;
}

int signFile(const Arguments& arguments) {
    const std::filesystem::path file = arguments.Positional[0];
    const auto key = sign::SigningKey::Load(arguments.option("key"));
    const std::string role = arguments.option("role");
    if (role != "child" && role != "host") {
        throw UsageError("--role is \"child\" or \"host\".");
    }
    // The version is parsed before SignRelease runs, so a bad number ends the command before a
    // file is written.
    const std::string signature = key.SignRelease(file, role, versionNumber(arguments.option("version")));
    writeText(file.string() + ".release", signature);
    if (arguments.optional("legacy-signature")) {
        // This signature covers the file's bytes themselves, not a statement, and the whole file
        // is read into memory for it.
        writeText(file.string() + ".sig", key.Sign(readText(file)) + "\n");
    }
    return 0;
}

// Reads the statement with the public key, compares the file with it, then applies the optional
// role and version. Mismatches of these two are thrown as SignatureError to share the one exit
// with status 1; a missing --public-key or a malformed --version is a UsageError and goes on to
// main, giving status 2.
int verify(const Arguments& arguments) {
    const std::filesystem::path file = arguments.Positional[0];
    const std::filesystem::path signatureFile =
        arguments.optional("signature").value_or(file.string() + ".release");
    ReleaseStatement statement;
    try {
        statement = ReadReleaseStatement(arguments.option("public-key"), readText(signatureFile));
        VerifyFileAgainstStatement(file, statement);
        if (const auto role = arguments.optional("role"); role && *role != statement.Role) {
            throw SignatureError("The statement is for the role " + statement.Role + ".");
        }
        if (const auto version = arguments.optional("version");
            version && versionNumber(*version) != statement.Version) {
            throw SignatureError("The statement is for version " + std::to_string(statement.Version) + ".");
        }
    } catch (const SignatureError& error) {
        std::cerr << "velmorabundle-sign: " << error.what() << std::endl;
        return 1;
    }
    std::cout << file.string() << ": signature good (role " << statement.Role << ", version "
              << statement.Version << ")" << std::endl;
    return 0;
}

int publicKey(const Arguments& arguments) {
    std::cout << sign::SigningKey::Load(arguments.option("key")).PublicKey() << std::endl;
    return 0;
}

} // namespace

// Picks the command from the first word and gives parse the rest with the option names that
// command knows, so an option that belongs only to another command is refused as unknown.
int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    try {
        if (words.empty()) {
            throw UsageError("Name a command.");
        }
        const std::string& command = words[0];
        const std::vector<std::string> rest(words.begin() + 1, words.end());
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << usageText << std::endl;
            return 0;
        }
        if (command == "keygen") {
            return keygen(parse(rest, {"key"}, 0));
        }
        if (command == "sign") {
            return signFile(parse(rest, {"key", "role", "version", "legacy-signature"}, 1));
        }
        if (command == "verify") {
            return verify(parse(rest, {"public-key", "signature", "role", "version"}, 1));
        }
        if (command == "public-key") {
            return publicKey(parse(rest, {"key"}, 0));
        }
        throw UsageError("Unknown command " + command + ".");
    } catch (const UsageError& error) {
        // UsageError derives from std::runtime_error, so its handler has to stand before the
        // general one, which would otherwise take it.
        std::cerr << "velmorabundle-sign: " << error.what() << "\n" << usageText << std::endl;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "velmorabundle-sign: " << error.what() << std::endl;
        return 1;
    }
}
