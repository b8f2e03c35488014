#include "platform/ini_file.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/ascii_case.h"
#include "base/blanks.h"
#include "platform/files.h"

namespace qinglan::platform {
namespace {

// One line of the file: its text and its line end ("\r\n", "\n" or none).
struct Line {
    std::string_view text;
    std::string_view end;
};

std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < file.size()) {
        const size_t lf = file.find('\n', at);
        const size_t stop = lf == std::string_view::npos ? file.size() : lf;
        size_t textEnd = stop;
        if (lf != std::string_view::npos && textEnd > at && file[textEnd - 1] == '\r') --textEnd;
        const size_t next = lf == std::string_view::npos ? file.size() : lf + 1;
        lines.push_back({file.substr(at, textEnd - at), file.substr(textEnd, next - textEnd)});
        at = next;
    }
    return lines;
}

bool IsComment(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = TrimSpacesAndTabs(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    for (size_t at = 1; at < trimmed.size(); at += static_cast<size_t>(GbkCharLength(trimmed[at])))
        if (trimmed[at] == ']') return TrimSpacesAndTabs(trimmed.substr(1, at - 1));
    return std::nullopt;
}

// The key and value of a "key=value" line.
std::optional<std::pair<std::string_view, std::string_view>> KeyAndValue(std::string_view line) {
    const std::string_view trimmed = TrimSpacesAndTabs(line);
    if (IsComment(trimmed)) return std::nullopt;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return std::pair{TrimSpacesAndTabs(trimmed.substr(0, equals)), TrimSpacesAndTabs(trimmed.substr(equals + 1))};
}

std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Where a key lives in the file's lines.
struct KeyPlace {
    std::optional<size_t> sectionLine;  // the "[section]" line
    std::optional<size_t> keyLine;      // the key's line in that section
    size_t insertAfter = 0;             // the section's last line that is not blank
};

KeyPlace FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            if (inSection) break;  // the section ended
            if (!place.sectionLine && EqualsIgnoringAsciiCase(*name, section)) {
                place.sectionLine = i;
                place.insertAfter = i;
                inSection = true;
            }
            continue;
        }
        if (!inSection) continue;
        if (!TrimSpacesAndTabs(lines[i].text).empty()) place.insertAfter = i;
        const auto entry = KeyAndValue(lines[i].text);
        if (entry && EqualsIgnoringAsciiCase(entry->first, key)) {
            place.keyLine = i;
            break;
        }
    }
    return place;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A key line of this name would be read as a comment or a section line.
bool KeyReadsAsOtherLine(std::string_view key) {
    return !key.empty() && (key.front() == '#' || key.front() == ';' || key.front() == '[');
}

// The value as it is written: reading drops blanks and tabs around a value and
// one pair of quotes, so a value that would lose some of that is written
// inside a pair of quotes, which reading takes off again.
Text StoredValue(std::string_view value) {
    if (TrimSpacesAndTabs(value) == value && Unquoted(value) == value) return Text(value);
    return "\"" + Text(value) + "\"";
}

// True when the section line and the entry line, read as reading reads them,
// give back the names and the value they were made of. Whatever is refused
// above fails this too; the test also catches what no rule names (a section
// name whose "]" would be taken as the second byte of a character).
bool ReadsBackAs(std::string_view section, const Text& entry, std::string_view key, std::string_view value) {
    const Text sectionLine = "[" + Text(section) + "]";
    const auto readSection = SectionName(sectionLine);
    if (!readSection || *readSection != section || SectionName(entry)) return false;
    const auto readEntry = KeyAndValue(entry);
    return readEntry && readEntry->first == key && Unquoted(readEntry->second) == value;
}

// Writes the bytes next to the file and moves them over it, so a reader never
// sees half a file and a failed write keeps the old one.
bool ReplaceFile(const Text& path, const Text& content) {
    const Text temporary = path + ".tmp" + std::to_string(::getpid());
    if (!WriteFileBytes(temporary, TextToBytes(content))) return false;
    std::error_code error;
    std::filesystem::rename(GbkPath(temporary), GbkPath(path), error);
    if (error) DeleteFileAt(temporary);
    return !error;
}

}  // namespace

Text ReadIniText(const Text& path, const Text& section, const Text& key, const Text& defaultValue) {
    const Text file = BytesToText(ReadFileBytes(path));
    const std::vector<Line> lines = SplitLines(file);
    const KeyPlace place = FindKey(lines, TrimSpacesAndTabs(TextView(section)), TrimSpacesAndTabs(TextView(key)));
    if (!place.keyLine) return defaultValue;
    return Text(Unquoted(KeyAndValue(lines[*place.keyLine].text)->second));
}

bool WriteIniText(const Text& path, const Text& section, const Text& key, const Text& value) {
    const std::string_view sectionName = TrimSpacesAndTabs(TextView(section));
    const std::string_view keyName = TrimSpacesAndTabs(TextView(key));
    if (sectionName.empty() || keyName.empty() || HasLineBreak(sectionName) || HasLineBreak(keyName) ||
        HasLineBreak(TextView(value)) || keyName.find('=') != std::string_view::npos ||
        sectionName.find(']') != std::string_view::npos || KeyReadsAsOtherLine(keyName))
        return false;

    const Text file = BytesToText(ReadFileBytes(path));
    const std::vector<Line> lines = SplitLines(file);
    const KeyPlace place = FindKey(lines, sectionName, keyName);
    const Text entry = Text(keyName) + "=" + StoredValue(TextView(value));
    if (!ReadsBackAs(sectionName, entry, keyName, TextView(value))) return false;

    Text result;
    auto append = [&](size_t i) { result.append(lines[i].text).append(lines[i].end); };
    if (place.keyLine) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == *place.keyLine)
                result.append(entry).append(lines[i].end);
            else
                append(i);
        }
    } else if (place.sectionLine) {
        for (size_t i = 0; i < lines.size(); ++i) {
            append(i);
            if (i == place.insertAfter) {
                if (lines[i].end.empty()) result += "\r\n";
                result.append(entry).append("\r\n");
            }
        }
    } else {
        result = file;
        if (!result.empty() && result.back() != '\n') result += "\r\n";
        result.append("[").append(sectionName).append("]\r\n").append(entry).append("\r\n");
    }
    return ReplaceFile(path, result);
}

}  // namespace qinglan::platform
