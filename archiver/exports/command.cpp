/*
 * Parses an extract command line. SplitCommandText cuts the text into tokens, and
 * ParseExtractCommand requires the first token to be x. Each dash token goes to ReadSwitch, the
 * first plain token is the archive, and later plain tokens become include names. Switches match
 * case-insensitively, by prefix or by whole word, and text taken from the command is converted
 * from GBK to UTF-8. A "--" token ends switch handling, so later tokens that start with a dash
 * count as names.
 */
#include "exports/command.h"

#include <strings.h>

#include <cstdlib>

#include "common/code_page.h"

namespace archiver {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    // Only the prefix's length is compared, case-insensitively; for example "OUT" starts with "o".
    return text.size() >= length && ::strncasecmp(text.c_str(), prefix, length) == 0;
}

bool Is(const std::string& text, const char* word) { return ::strcasecmp(text.c_str(), word) == 0; }

// -mmt, -mmt=on, -mmt=off, -mmt=N, -mmtN
bool ReadThreads(const std::string& value, int& threads) {
    std::string rest = value;
    // An empty value or "on" gives zero threads, which means every core, so "-mmt" and "-mmt=on"
    // both give 0.
    if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
    if (rest.empty() || Is(rest, "on")) {
        threads = 0;
        return true;
    }
    if (Is(rest, "off")) {
        threads = 1;
        return true;
    }
    char* end = nullptr;
    const long count = std::strtol(rest.c_str(), &end, 10);
    // Trailing text and counts below one are rejected. For example "-mmt=4x" fails, "-mmt8" gives
    // 8, and 1000 is capped to 256.
    if (*end != 0 || count < 1) return false;
    threads = count > 256 ? 256 : static_cast<int>(count);
    return true;
}

bool ReadSwitch(const std::string& token, ExtractCommand& command) {
    // The leading dash is dropped before matching.
    const std::string body = token.substr(1);
    // Prefix tests come before whole-word tests, so any switch starting with o or p is taken as a
    // folder or a password, even with nothing after it.
    if (StartsWith(body, "o")) {
        command.outputFolder = GbkToUtf8(body.substr(1));
    } else if (StartsWith(body, "p")) {
        command.password = GbkToUtf8(body.substr(1));
    } else if (StartsWith(body, "i!") || StartsWith(body, "ir!")) {
        // For both -i! and -ir!, the pattern is whatever follows the first '!'.
        const std::string pattern = body.substr(body.find('!') + 1);
        if (pattern.empty()) return false;
        command.includes.push_back(GbkToUtf8(pattern));
    } else if (Is(body, "r")) {
        command.recursive = true;
    } else if (Is(body, "r-") || Is(body, "r0")) {
        command.recursive = false;
    } else if (Is(body, "aoa")) {
        command.overwrite = Overwrite::All;
    } else if (Is(body, "aos")) {
        command.overwrite = Overwrite::SkipExisting;
    } else if (Is(body, "aou")) {
        command.overwrite = Overwrite::RenameNew;
    } else if (Is(body, "aot")) {
        command.overwrite = Overwrite::RenameExisting;
    } else if (Is(body, "y") || Is(body, "n") || Is(body, "a") || Is(body, "s") || Is(body, "q")) {
        // Answers to questions this library never asks.
    } else if (Is(body, "hide")) {
        command.hide = true;
    } else if (StartsWith(body, "mmt")) {
        return ReadThreads(body.substr(3), command.threads);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitCommandText(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    bool inToken = false, quoted = false;
    for (char c : text) {
        // A quote toggles quoting and also starts a token, so "" yields an empty token.
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inToken) tokens.push_back(token);
            token.clear();
            inToken = false;
        } else {
            token += c;
            inToken = true;
        }
    }
    if (inToken) tokens.push_back(token);
    return tokens;
}

bool ParseExtractCommand(const std::string& text, ExtractCommand& command, std::string& problem) {
    // The command is reset first, so nothing from an earlier call carries over.
    command = ExtractCommand{};
    const std::vector<std::string> tokens = SplitCommandText(text);
    if (tokens.empty() || !Is(tokens[0], "x")) {
        problem = tokens.empty() ? "no command" : "unsupported command: " + tokens[0];
        return false;
    }
    bool haveArchive = false, switchesEnded = false;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (!switchesEnded && token == "--") {
            switchesEnded = true;
        } else if (!switchesEnded && token.size() > 1 && token[0] == '-') {
            if (!ReadSwitch(token, command)) {
                problem = "unsupported switch: " + token;
                return false;
            }
        } else if (!haveArchive) {
            command.archive = GbkToUtf8(token);
            haveArchive = true;
        } else {
            command.includes.push_back(GbkToUtf8(token));
        }
    }
    // An archive written as "" gives an empty name and is rejected here.
    if (!haveArchive || command.archive.empty()) {
        problem = "no archive name";
        return false;
    }
    return true;
}

}  // namespace archiver
