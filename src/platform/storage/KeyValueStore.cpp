#include "platform/storage/KeyValueStore.h"

#include "platform/storage/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>

namespace platform {

KeyValueStore& KeyValueStore::getInstance() {
    static KeyValueStore store(FileSystem::fullPathForWritable("settings.json"));
    return store;
}

KeyValueStore::KeyValueStore(std::string path_) : path(std::move(path_)) { load(); }

namespace {

// A settings file is a few kilobytes; anything far larger was not written by the game.
constexpr size_t kMaxFileBytes = size_t(4) << 20;

// Reads without recursion, so a file of nothing but brackets cannot run the stack out (only
// the top level is looked at afterwards). Numbers come as their text and are converted here.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// Builds the document, turning each number's text into the nearest double (or an int when it is
// a whole number an int holds), so a number written back reads as the same number and a setting
// does not drift a little on every start. The parser's own exact reading misreads some numbers
// ("0e304" comes out as a tiny negative number), so it is not used. A number beyond the range of
// doubles, either way, reads as an infinity of its sign.
struct ExactNumbers {
    rapidjson::Document& doc;

    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const char* end = s + n;
        if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            int i = 0;
            if (auto [ptr, ec] = std::from_chars(s, end, i); ec == std::errc() && ptr == end) return doc.Int(i);
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(s, end, d);
        if (ec == std::errc::result_out_of_range) {
            d = *s == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        } else if (ec != std::errc() || ptr != end) {
            return false;
        }
        return doc.Double(d);
    }
    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return doc.EndObject(members); }
    bool StartArray() { return doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return doc.EndArray(elements); }
};

// Parses the whole text into doc; the result says why not when it does not parse.
rapidjson::ParseResult parseSettings(rapidjson::Document& doc, const std::string& text) {
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream stream(text.data(), text.size());
        ExactNumbers numbers{target};
        rapidjson::Reader reader;
        result = reader.Parse<kParseFlags>(stream, numbers);
        return !result.IsError();
    };
    doc.Populate(generate);
    return result;
}

void warn(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "tessaly: warning: settings file %s: %s\n", path.c_str(), what.c_str());
}

} // namespace

void KeyValueStore::load() {
    std::string text;
    if (path.empty()) {
        std::fprintf(stderr, "tessaly: warning: no data folder; settings will not be kept after this run\n");
        return;
    }
    FileSystem::removeStaleTemporaryFiles(path);
    if (!FileSystem::fileExists(path)) return;
    std::string error;
    if (!FileSystem::readFile(path, text, &error, kMaxFileBytes)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            // Not ours to move: left where it is, and the game starts from defaults.
            std::fprintf(stderr, "tessaly: warning: settings not read: %s; starting from defaults\n",
                         error.c_str());
            return;
        }
        setAside(error);
        return;
    }
    // Valid JSON holds no NUL byte; the parser would stop at one and drop what follows.
    if (auto nul = text.find('\0'); nul != std::string::npos) {
        setAside("it holds a NUL byte at offset " + std::to_string(nul));
        return;
    }
    rapidjson::Document doc;
    if (auto parsed = parseSettings(doc, text); parsed.IsError()) {
        setAside(std::string("it is not valid JSON (") + rapidjson::GetParseError_En(parsed.Code()) +
                 " at offset " + std::to_string(parsed.Offset()) + ")");
        return;
    }
    if (!doc.IsObject()) {
        setAside("it does not hold a table of settings");
        return;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        const auto& v = it->value;
        if (v.IsBool()) values[key] = v.GetBool();
        else if (v.IsInt()) values[key] = v.GetInt();
        else if (v.IsNumber() && std::isfinite(v.GetDouble())) values[key] = v.GetDouble();
        else if (v.IsNumber()) warn(path, "'" + key + "' is out of the range of numbers; left out");
        else if (v.IsString()) values[key] = std::string(v.GetString(), v.GetStringLength());
        // Anything else was not written by us: leave it out, its key reads as the default.
    }
}

void KeyValueStore::setAside(const std::string& why) {
    const std::string target = FileSystem::setAside(path);
    if (!target.empty()) {
        setAsidePath = target;
        std::fprintf(stderr, "tessaly: warning: settings file %s was ignored because %s; kept as %s, "
                             "starting from defaults\n", path.c_str(), why.c_str(), target.c_str());
    } else {
        std::fprintf(stderr, "tessaly: warning: settings file %s was ignored because %s; starting from "
                             "defaults\n", path.c_str(), why.c_str());
    }
    values.clear();
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto b = std::get_if<bool>(&it->second)) return *b;
    return defaultValue;
}

int KeyValueStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto i = std::get_if<int>(&it->second)) return *i;
    return defaultValue;
}

float KeyValueStore::getFloatForKey(const std::string& key, float defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto d = std::get_if<double>(&it->second)) return float(*d);
    if (auto i = std::get_if<int>(&it->second)) return float(*i);
    return defaultValue;
}

std::string KeyValueStore::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

void KeyValueStore::setBoolForKey(const std::string& key, bool value) { values[key] = value; }
void KeyValueStore::setIntegerForKey(const std::string& key, int value) { values[key] = value; }
void KeyValueStore::setFloatForKey(const std::string& key, float value) { values[key] = double(value); }
void KeyValueStore::setStringForKey(const std::string& key, const std::string& value) { values[key] = value; }

bool KeyValueStore::hasKey(const std::string& key) const { return values.count(key) != 0; }
void KeyValueStore::deleteValueForKey(const std::string& key) { values.erase(key); }

bool KeyValueStore::flush() {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    bool written = writer.StartObject();
    for (auto it = values.begin(); it != values.end();) {
        const auto& [key, value] = *it;
        auto d = std::get_if<double>(&value);
        if (d && !std::isfinite(*d)) {
            // JSON has no infinity or NaN: writing one would leave a file that does not read back.
            warn(path, "'" + key + "' is not a finite number; dropped");
            it = values.erase(it);
            continue;
        }
        written = written && writer.Key(key.c_str(), rapidjson::SizeType(key.size()));
        if (auto b = std::get_if<bool>(&value)) written = written && writer.Bool(*b);
        else if (auto i = std::get_if<int>(&value)) written = written && writer.Int(*i);
        // A float that happens to be whole is still written with a fraction, so it reads back
        // as a float and not as an int.
        else if (d) written = written && writer.Double(*d);
        else if (auto s = std::get_if<std::string>(&value))
            written = written && writer.String(s->c_str(), rapidjson::SizeType(s->size()));
        ++it;
    }
    written = written && writer.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    // The old file stays unless the new text is certain to read back.
    rapidjson::Document check;
    if (!written || parseSettings(check, text).IsError()) {
        std::fprintf(stderr, "tessaly: warning: settings not saved: they could not be written as JSON\n");
        return false;
    }

    std::string dir = FileSystem::parentPath(path);
    if (!dir.empty()) FileSystem::makeDirectories(dir);
    std::string error;
    if (!FileSystem::writeFileAtomically(path, text, &error)) {
        std::fprintf(stderr, "tessaly: warning: settings not saved: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace platform
